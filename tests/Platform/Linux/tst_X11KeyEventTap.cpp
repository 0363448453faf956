/*
 * Runs the hotkey listeners over the X11 key tap on a private X server and checks both ends of a
 * keystroke: the events the focused window still gets, and the callbacks the listener makes. A
 * small X window takes the focus and types at itself through XTest, while the tap sits between on
 * a connection of its own and keeps events or hands them on. Where keys are typed, the listener
 * must be started and its tap active first, or they would pass it by. The tests share one server,
 * so a grab left behind by one would disturb the next.
 */
#include "Hotkeys/AskHotkeyListener.h"
#include "Hotkeys/BareModifierListener.h"
#include "Logging/LogStore.h"
#include "Platform/Linux/X11KeyEventTap.h"
#include "Utilities/NotificationCenter.h"
#include "support/PrivateXServer.h"

#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace quorvik;

namespace {

// The display every test here types on; its own, so no other test's windows take
// the focus and no other client holds grabs.
quorvik::test::PrivateXServer* server = nullptr;

// A plain X window that holds the keyboard focus and records the key events it gets,
// and the XTest keyboard that types at it.
class FocusedWindow {
public:
    // Only asks for the window to be mapped. It can't take the focus until focus() has seen the
    // map event.
    FocusedWindow()
    {
        m_conn = xcb_connect(server->displayName().constData(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_window = xcb_generate_id(m_conn);
        // xcb reads these values in the order of the mask bits, so the background pixel must come
        // before the event mask. Without the focus and structure events, focus() would never see
        // what it waits for.
        const std::uint32_t values[] = { screen->white_pixel,
            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE
                | XCB_EVENT_MASK_STRUCTURE_NOTIFY };
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 200, 200, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_conn, m_window);
        xcb_flush(m_conn);
    }
    // The server destroys the window when its connection closes, so it needs no call of its own.
    ~FocusedWindow() { xcb_disconnect(m_conn); }

    bool focus()
    {
        // Once mapped (the window manager may take a moment), take the focus.
        QDeadlineTimer deadline(5000);
        bool mapped = false, focused = false;
        while (!focused && !deadline.hasExpired()) {
            // The server refuses the focus to a window that isn't viewable yet, so the request
            // waits for the map event. It is then repeated on each round until the focus event
            // arrives or five seconds are over.
            if (mapped) {
                xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
                xcb_flush(m_conn);
            }
            QTest::qWait(10);
            // Key events read in this loop are dropped, not recorded, so a script must be typed
            // only after focus() has returned.
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
                // The top bit marks events sent by another client; without it the plain event type
                // remains.
                const int type = e->response_type & 0x7f;
                mapped |= type == XCB_MAP_NOTIFY;
                focused |= type == XCB_FOCUS_IN;
                std::free(e);
            }
        }
        return focused;
    }

    // Plays tokens separated by spaces: "133+" is cut to 133 and pressed, "133-" releases it.
    // Keycodes have to fit in eight bits.
    void type(const QString& script)
    {
        for (const QString& token : script.split(' ', Qt::SkipEmptyParts)) {
            const std::uint8_t keycode = std::uint8_t(token.chopped(1).toUInt());
            xcb_test_fake_input(m_conn, token.endsWith('+') ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            // Without a flush per token, requests could wait in xcb's buffer and reach the server
            // in one burst.
            xcb_flush(m_conn);
            // A person's keys are milliseconds apart; the tap answers a held-up
            // event well within that.
            QTest::qWait(15);
        }
    }

    // The key events the window got so far, as "keycode+" and "keycode-".
    QString received()
    {
        // Takes what has arrived without blocking and adds it to the earlier keys. Repeated calls,
        // as QTRY_COMPARE makes them, therefore return the whole history of the window.
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
            const int type = e->response_type & 0x7f;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                // Press and release events have the same layout in xcb, so one cast serves both.
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(e);
                m_received << QStringLiteral("%1%2").arg(key->detail).arg(type == XCB_KEY_PRESS ? '+' : '-');
            }
            std::free(e);
        }
        return m_received.join(' ');
    }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
    QStringList m_received;
};

// Looks for a log line newer than the given sequence number. Callers take that number before they
// start the listener, so a line from an earlier test can't match. The category must be equal; the
// text may be any part of the message.
bool logged(std::uint64_t after, const QString& category, const QString& text)
{
    for (const LogRecord& e : LogStore::shared().entries(after)) {
        if (e.category == category && e.message.contains(text))
            return true;
    }
    return false;
}

} // namespace

// X keycodes in the scripts: 105 Right Control (the fn key), 65 Space, 133 Super_L,
// 50 Shift_L, 38 A, 39 S.
class tst_X11KeyEventTap : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // FocusedWindow and the taps read the display name from this pointer, so it must be set
        // before any test runs. If the check below fails, Qt Test runs none of them.
        server = new quorvik::test::PrivateXServer;
        QVERIFY(server->isRunning());
    }
    void cleanupTestCase() { delete server; }
    void askGestures_data();
    void askGestures();
    void bareModifier();
    void bareControlGrabsTheKeyItHas();
    void reconnectsAfterTheConnectionBreaks();
    void listensWithoutSuppressingWhenAGrabIsTaken();
    void failsWithoutADisplay();
};

// The three flags configure the listener, typed is the script, and windowGets is what may get past
// the tap. In effects, "fn:1" and "fn:0" come from the notification and the other words from the
// listener's callbacks, in order.
void tst_X11KeyEventTap::askGestures_data()
{
    QTest::addColumn<bool>("recordUsesFn");
    QTest::addColumn<bool>("fnChord");
    QTest::addColumn<bool>("passthrough");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("windowGets");
    QTest::addColumn<QString>("effects");

    // The first space comes before fn and reaches the window. The second, typed while 105 is held,
    // begins an ask and is missing with both press and release, yet fn itself gets through.
    QTest::newRow("fn chord swallows its key, not others")
        << false << true << false << "65+ 65- 105+ 65+ 65- 105- 38+ 38-"
        << "65+ 65- 105+ 105- 38+ 38-"
        << "fn:1 begin fn:0";
    // As the record key, fn is kept from the window altogether. The notification is expected ahead
    // of the record callback, on press and on release.
    QTest::newRow("fn record key") << true << true << false << "105+ 105- 38+ 38-"
                                   << "38+ 38-"
                                   << "fn:1 record+ fn:0 record-";
    // The same chord with passthrough on: the window gets each key and no ask begins.
    QTest::newRow("passthrough lets the chord through") << false << true << true << "105+ 65+ 65- 105- 38+ 38-"
                                                        << "105+ 65+ 65- 105- 38+ 38-"
                                                        << "fn:1 fn:0";
    // A is swallowed as the chord's key while its modifiers pass. The Super release that ends the
    // chord must not submit; only the second, lone tap of 133 does.
    QTest::newRow("modifier chord and Command tap")
        << false << false << false << "133+ 50+ 38+ 38- 50- 133- 133+ 133- 39+ 39-"
        << "133+ 50+ 50- 133- 133+ 133- 39+ 39-"
        << "begin submitCommand";
}

void tst_X11KeyEventTap::askGestures()
{
    QFETCH(bool, recordUsesFn);
    QFETCH(bool, fnChord);
    QFETCH(bool, passthrough);
    QFETCH(QString, typed);
    QFETCH(QString, windowGets);
    QFETCH(QString, effects);

    FocusedWindow window;
    QVERIFY(window.focus());

    AskHotkeyListener listener(std::make_unique<X11KeyEventTap>(server->displayName()));
    QStringList seen;
    const QThread* mainThread = QThread::currentThread();
    bool offMainThread = false;
    // Keeps the order of effects in one list. The thread flag is only ever raised, so a single
    // call off the main thread is still seen at the end.
    auto note = [&](const char* what) {
        offMainThread |= QThread::currentThread() != mainThread;
        seen << what;
    };
    listener.onRecordPress = [&] { note("record+"); };
    listener.onRecordRelease = [&] { note("record-"); };
    listener.onBeginAsk = [&] { note("begin"); };
    listener.onSubmitAsk = [&](AskSubmitTrigger t) { note(t == AskSubmitTrigger::fn ? "submitFn" : "submitCommand"); };
    // The notification center is shared, so the listener serves as context: the connection ends
    // with it, and later rows don't call into this one's variables.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, &listener,
        [&](const QString& name, const QVariant& object) {
            if (name == QLatin1String(quorvikFnKeyChanged))
                note(object.toBool() ? "fn:1" : "fn:0");
        });
    // These key codes are not X keycodes. As the rows show, 49 answers to X keycode 65 and 0 to
    // 38.
    listener.configure(
        recordUsesFn, false, fnChord ? AskChordSpec::fnKey(49) : AskChordSpec::carbon(0, 0x300), passthrough);
    listener.start();
    // The tap comes up some time after start(), so typing has to wait for it. Without suppression
    // the swallowed keys would reach the window and the row would fail for another reason.
    QTRY_COMPARE(listener.tap().status(), KeyEventTap::Status::active);
    QVERIFY2(listener.tap().suppressing(), "another client holds one of the grabs");

    window.type(typed);
    // The scripts end with a plain key that must arrive, so once it is there the keys before it
    // have been dealt with. The callbacks may come later still and get a wait of their own.
    QTRY_COMPARE(window.received(), windowGets);
    QTRY_COMPARE(seen.join(' '), effects);
    QVERIFY(!offMainThread);
}

namespace {
// Counts a listener's callbacks and notes any made off the thread that built the probe. The
// callbacks hold the probe's address, so it must not be copied or moved while the listener can
// call them.
struct BareModifierProbe {
    explicit BareModifierProbe(BareModifierListener& listener)
    {
        const QThread* mainThread = QThread::currentThread();
        listener.onPress = [this, mainThread] {
            ++presses;
            offMainThread |= QThread::currentThread() != mainThread;
        };
        listener.onRelease = [this, mainThread] {
            ++releases;
            offMainThread |= QThread::currentThread() != mainThread;
        };
    }
    int presses = 0;
    int releases = 0;
    bool offMainThread = false;
};
} // namespace

void tst_X11KeyEventTap::bareModifier()
{
    FocusedWindow window;
    QVERIFY(window.focus());
    BareModifierListener listener(std::make_unique<X11KeyEventTap>(server->displayName()));
    BareModifierProbe probe(listener);
    listener.start(BareModifier::command);
    QTRY_COMPARE(listener.tap().status(), KeyEventTap::Status::active);
    QVERIFY(listener.tap().suppressing());

    // Super pressed and released alone, then held while typing S: each press and
    // release of the bare key counts once; S reaches the window, and so does the
    // release that follows it (handing S on gave the keyboard back).
    window.type("133+ 133- 133+ 39+ 39- 133- 38+ 38-");
    QTRY_COMPARE(window.received(), QStringLiteral("39+ 39- 133- 38+ 38-"));
    // The release is the last callback of a gesture, so after waiting for it the presses can be
    // compared at once.
    QTRY_COMPARE(probe.releases, 2);
    QCOMPARE(probe.presses, 2);
    QVERIFY(!probe.offMainThread);
}

// Right Control has no X key here (it stands in for fn): the grab of bare Control is
// Left Control's alone, placed at the first try and suppressing.
void tst_X11KeyEventTap::bareControlGrabsTheKeyItHas()
{
    FocusedWindow window;
    QVERIFY(window.focus());
    // A retry far beyond the wait below: a grab set counted as failed shows at once.
    BareModifierListener listener(std::make_unique<X11KeyEventTap>(server->displayName(), std::chrono::minutes(5)));
    BareModifierProbe probe(listener);
    const auto mark = LogStore::shared().lastSequence();
    listener.start(BareModifier::control);
    QTRY_COMPARE(listener.tap().status(), KeyEventTap::Status::active);
    QVERIFY(listener.tap().suppressing());
    // A "Session level" line would mean that the tap had settled for listening without
    // suppressing, as it does when another client holds a grab.
    QVERIFY(!logged(mark, "bare-mod-listener", "Session level"));

    window.type("37+ 37- 38+ 38-");
    QTRY_COMPARE(window.received(), QStringLiteral("38+ 38-"));
    QTRY_COMPARE(probe.releases, 1);
    QCOMPARE(probe.presses, 1);
}

void tst_X11KeyEventTap::reconnectsAfterTheConnectionBreaks()
{
    FocusedWindow window;
    QVERIFY(window.focus());
    // The listener takes ownership, so the plain pointer is kept for dropConnection() and stays
    // valid only as long as the listener lives.
    auto tapOwner = std::make_unique<X11KeyEventTap>(server->displayName());
    X11KeyEventTap* tap = tapOwner.get();
    BareModifierListener listener(std::move(tapOwner));
    BareModifierProbe probe(listener);
    const auto mark = LogStore::shared().lastSequence();
    listener.start(BareModifier::shift);
    QTRY_COMPARE(tap->status(), KeyEventTap::Status::active);

    tap->dropConnection();
    // The status may still read active from the old connection just after the drop. Waiting for
    // the log line first makes the next wait apply to the new connection.
    QTRY_VERIFY(logged(mark, "bare-mod-listener", "lost its display connection"));
    QTRY_COMPARE(tap->status(), KeyEventTap::Status::active);
    QVERIFY(tap->suppressing());
    QVERIFY(listener.heartbeatMessage()->endsWith("still active at HID level"));

    // Only a Shift kept from the window and counted once shows that the grab was placed again, and
    // not twice.
    window.type("50+ 50- 38+ 38-");
    QTRY_COMPARE(window.received(), QStringLiteral("38+ 38-"));
    QTRY_COMPARE(probe.releases, 1);
    QCOMPARE(probe.presses, 1);
}

void tst_X11KeyEventTap::listensWithoutSuppressingWhenAGrabIsTaken()
{
    // Another client already holds Super_L with any modifiers.
    xcb_connection_t* other = xcb_connect(server->displayName().constData(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // The check returns null when the grab succeeded. It must be in place before the listener
    // starts, because X refuses a key grab that another client already holds.
    QVERIFY(!xcb_request_check(
        other, xcb_grab_key_checked(other, 0, root, XCB_MOD_MASK_ANY, 133, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

    // The second argument is the retry delay. One millisecond keeps the wait for the fallback
    // short, where the bare Control test takes five minutes to rule a retry out.
    BareModifierListener listener(
        std::make_unique<X11KeyEventTap>(server->displayName(), std::chrono::milliseconds(1)));
    BareModifierProbe probe(listener);
    const auto mark = LogStore::shared().lastSequence();
    listener.start(BareModifier::command);
    QTRY_COMPARE(listener.tap().status(), KeyEventTap::Status::active);
    QVERIFY(!listener.tap().suppressing());
    QTRY_VERIFY(logged(mark, "bare-mod-listener", "tap active at Session level"));
    QVERIFY(listener.heartbeatMessage()->endsWith("still active at Session level"));

    // Right Command is still ours, and left Command is still heard.
    FocusedWindow window;
    QVERIFY(window.focus());
    window.type("134+ 134- 133+ 133- 38+ 38-");
    QTRY_COMPARE(window.received(), QStringLiteral("38+ 38-")); // the other client has 133
    // One release comes from 134, which the tap grabbed, and one from 133, which it only hears.
    QTRY_COMPARE(probe.releases, 2);
    QCOMPARE(probe.presses, 2);
    // Closing the connection also gives up its grab, so Super_L is free again for whatever runs
    // next.
    xcb_disconnect(other);
}

void tst_X11KeyEventTap::failsWithoutADisplay()
{
    // Display :9999 stands for one that nothing serves, so the tap can't connect.
    AskHotkeyListener listener(std::make_unique<X11KeyEventTap>(QByteArray(":9999")));
    const auto mark = LogStore::shared().lastSequence();
    listener.start();
    QTRY_COMPARE(listener.tap().status(), KeyEventTap::Status::failed);
    // Checked without a wait: the line has to be in the log by the time the status reads failed.
    QVERIFY(logged(mark, "ask-hotkey", "failed for Ask hotkey at HID and Session levels"));
    // Stopping must also work on a tap that never came up, and must replace the failed status.
    listener.stop();
    QCOMPARE(listener.tap().status(), KeyEventTap::Status::stopped);
}

QTEST_MAIN(tst_X11KeyEventTap)
#include "tst_X11KeyEventTap.moc"

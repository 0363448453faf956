/*
 * Types scripted key presses into a private X display and compares two outcomes: the callbacks a
 * hotkey listener fires and the keys a focused window still receives. A listener owns its tap, and
 * the tests wait for the tap to report its status before typing, since keys sent earlier would
 * meet no grab. Results arrive asynchronously, so they are polled with the QTRY macros. The tests
 * share one server, created before the first of them and deleted after the last.
 */
#include "Hotkeys/AskHotkeyListener.h"
#include "Hotkeys/BareModifierListener.h"
#include "Linux/X11/X11KeyEventTap.h"
#include "Logging/LogStore.h"
#include "Utilities/NotificationCenter.h"
#include "support/FocusedXWindow.h"
#include "support/PrivateXServer.h"
#include "support/TestEntry.h"

#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace X11KeyEventTapTests {

using namespace quorvik;

namespace {

// The display every test here types on; its own, so no other test's windows take
// the focus and no other client holds grabs.
quorvik::test::PrivateXServer* server = nullptr;

// Only records newer than the given sequence number count, so a message left by an earlier test
// cannot satisfy a check. The category must match exactly, the text may be any part of the
// message.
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

// Scripts are X keycodes with + for a press and - for a release. The effects column lists
// callbacks and fn notifications in the order they must occur.
void tst_X11KeyEventTap::askGestures_data()
{
    QTest::addColumn<bool>("recordUsesFn");
    QTest::addColumn<bool>("fnChord");
    QTest::addColumn<bool>("passthrough");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("windowGets");
    QTest::addColumn<QString>("effects");

    // The first Space comes without fn and passes. The second comes while 105 is down, so its
    // press and release are both missing from the window's list, while 105 itself stays because fn
    // is not the record key here.
    QTest::newRow("fn chord swallows its key, not others")
        << false << true << false << "65+ 65- 105+ 65+ 65- 105- 38+ 38-"
        << "65+ 65- 105+ 105- 38+ 38-"
        << "fn:1 begin fn:0";
    // With fn as the record key, 105 is withheld from the window, and each fn notification comes
    // before its record callback.
    QTest::newRow("fn record key") << true << true << false << "105+ 105- 38+ 38-"
                                   << "38+ 38-"
                                   << "fn:1 record+ fn:0 record-";
    // The chord is configured as in the first row, yet passthrough yields no begin and Space is
    // delivered. The fn state is still reported.
    QTest::newRow("passthrough lets the chord through") << false << true << true << "105+ 65+ 65- 105- 38+ 38-"
                                                        << "105+ 65+ 65- 105- 38+ 38-"
                                                        << "fn:1 fn:0";
    // Holding 133 and 50 while pressing 38 begins an ask and swallows only 38. Releasing that 133
    // submits nothing, because it was part of a chord; the later press and release of 133 alone
    // does, and the window still sees it.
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

    test::FocusedXWindow window(server->displayName());
    QVERIFY(window.focus());

    AskHotkeyListener listener(std::make_unique<X11KeyEventTap>(server->displayName()));
    QStringList seen;
    // Callbacks may come from any thread the tap uses. The flag is only ever or-ed, so a single
    // call off the test's thread is remembered until the final check.
    const QThread* mainThread = QThread::currentThread();
    bool offMainThread = false;
    auto note = [&](const char* what) {
        offMainThread |= QThread::currentThread() != mainThread;
        seen << what;
    };
    listener.onRecordPress = [&] { note("record+"); };
    listener.onRecordRelease = [&] { note("record-"); };
    listener.onBeginAsk = [&] { note("begin"); };
    listener.onSubmitAsk = [&](AskSubmitTrigger t) { note(t == AskSubmitTrigger::fn ? "submitFn" : "submitCommand"); };
    // The listener is the connection's context object, so the connection ends with it and the
    // shared notification centre does not call into a finished row.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, &listener,
        [&](const QString& name, const QVariant& object) {
            if (name == QLatin1String(quorvikFnKeyChanged))
                note(object.toBool() ? "fn:1" : "fn:0");
        });
    // Chords take macOS virtual key codes, not X keycodes: 49 is Space, typed as 65, and 0 is the
    // A key, typed as 38. The mask 0x300 is Command (0x100) plus Shift (0x200), typed as 133 and
    // 50.
    listener.configure(
        recordUsesFn, false, fnChord ? AskChordSpec::fnKey(49) : AskChordSpec::carbon(0, 0x300), passthrough);
    listener.start();
    QTRY_COMPARE(listener.tap().status(), KeyEventTap::Status::active);
    QVERIFY2(listener.tap().suppressing(), "another client holds one of the grabs");

    window.type(typed);
    // The window and the listener learn of keys separately, so each result is waited for on its
    // own. The thread check comes last, once the expected callbacks are in.
    QTRY_COMPARE(window.received(), windowGets);
    QTRY_COMPARE(seen.join(' '), effects);
    QVERIFY(!offMainThread);
}

namespace {
// Counts a listener's callbacks and notes whether any ran off the thread that built the probe. The
// callbacks hold this probe's address, so a copy of it would not see the counts.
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
    test::FocusedXWindow window(server->displayName());
    QVERIFY(window.focus());
    BareModifierListener listener(std::make_unique<X11KeyEventTap>(server->displayName()));
    BareModifierProbe probe(listener);
    listener.start(BareModifier::command);
    QTRY_COMPARE(listener.tap().status(), KeyEventTap::Status::active);
    QVERIFY(listener.tap().suppressing());

    // Super pressed and released alone, then held while typing S: each press and
    // release of the bare key counts once; S reaches the window, and so does the
    // release that follows it (handing S on gave the keyboard back). Typed in one
    // burst, the second press is on its way before the tap has taken in the release
    // that ended the first press's grab.
    window.type("133+ 133- 133+ 39+ 39- 133- 38+ 38-");
    QTRY_COMPARE(window.received(), QStringLiteral("39+ 39- 133- 38+ 38-"));
    // A release follows its press, so once both releases are in, the presses can be compared
    // without waiting. The exact count also catches a press reported twice.
    QTRY_COMPARE(probe.releases, 2);
    QCOMPARE(probe.presses, 2);
    QVERIFY(!probe.offMainThread);
}

// Right Control has no X key here (it stands in for fn): the grab of bare Control is
// Left Control's alone, placed at the first try and suppressing.
void tst_X11KeyEventTap::bareControlGrabsTheKeyItHas()
{
    test::FocusedXWindow window(server->displayName());
    QVERIFY(window.focus());
    // A retry far beyond the wait below: a grab set counted as failed shows at once.
    BareModifierListener listener(std::make_unique<X11KeyEventTap>(server->displayName(), std::chrono::minutes(5)));
    BareModifierProbe probe(listener);
    // Taken before start(), so whatever the tap logs while placing its grabs falls inside the
    // range searched below.
    const auto mark = LogStore::shared().lastSequence();
    listener.start(BareModifier::control);
    QTRY_COMPARE(listener.tap().status(), KeyEventTap::Status::active);
    QVERIFY(listener.tap().suppressing());
    QVERIFY(!logged(mark, "bare-mod-listener", "Session level"));

    window.type("37+ 37- 38+ 38-");
    QTRY_COMPARE(window.received(), QStringLiteral("38+ 38-"));
    QTRY_COMPARE(probe.releases, 1);
    QCOMPARE(probe.presses, 1);
}

void tst_X11KeyEventTap::reconnectsAfterTheConnectionBreaks()
{
    test::FocusedXWindow window(server->displayName());
    QVERIFY(window.focus());
    auto tapOwner = std::make_unique<X11KeyEventTap>(server->displayName());
    // The listener takes ownership of the tap. This pointer keeps the concrete type for
    // dropConnection() and stays valid while the listener holds the tap.
    X11KeyEventTap* tap = tapOwner.get();
    BareModifierListener listener(std::move(tapOwner));
    BareModifierProbe probe(listener);
    const auto mark = LogStore::shared().lastSequence();
    listener.start(BareModifier::shift);
    QTRY_COMPARE(tap->status(), KeyEventTap::Status::active);

    tap->dropConnection();
    // The log is awaited first because the status was already active before the drop: polling it
    // alone could succeed before the loss is noticed.
    QTRY_VERIFY(logged(mark, "bare-mod-listener", "lost its display connection"));
    QTRY_COMPARE(tap->status(), KeyEventTap::Status::active);
    QVERIFY(tap->suppressing());
    QVERIFY(listener.heartbeatMessage()->endsWith("still active at HID level"));

    // An active status alone would not prove that the grabs were placed again. Here 50 must be
    // missing from the window and still count as one press and one release.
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
    // The checked request waits for the server's answer, and a null result means no error. The
    // competing grab is thus in place before the tap tries for the same key.
    QVERIFY(!xcb_request_check(
        other, xcb_grab_key_checked(other, 0, root, XCB_MOD_MASK_ANY, 133, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

    // The short retry interval lets repeated grab attempts run out quickly, within the waits
    // below.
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
    test::FocusedXWindow window(server->displayName());
    QVERIFY(window.focus());
    window.type("134+ 134- 133+ 133- 38+ 38-");
    QTRY_COMPARE(window.received(), QStringLiteral("38+ 38-")); // the other client has 133
    // One release comes from 134, which the tap grabbed, and one from 133, which it only hears.
    QTRY_COMPARE(probe.releases, 2);
    QCOMPARE(probe.presses, 2);
    // The server drops a client's grabs when its connection closes, which frees 133 again.
    xcb_disconnect(other);
}

void tst_X11KeyEventTap::failsWithoutADisplay()
{
    AskHotkeyListener listener(std::make_unique<X11KeyEventTap>(QByteArray(":9999")));
    const auto mark = LogStore::shared().lastSequence();
    listener.start();
    QTRY_COMPARE(listener.tap().status(), KeyEventTap::Status::failed);
    // No wait is needed: the failure must already be logged when the status turns to failed.
    QVERIFY(logged(mark, "ask-hotkey", "failed for Ask hotkey at HID and Session levels"));
    // Stopping is also valid after a failed start, and replaces the failed status with stopped.
    listener.stop();
    QCOMPARE(listener.tap().status(), KeyEventTap::Status::stopped);
}

QUORVIK_TEST_MAIN(tst_X11KeyEventTap)

} // namespace X11KeyEventTapTests

#include "tst_X11KeyEventTap.moc"

#include "Config/UserDefaults.h"
#include "Indicator/IndicatorController.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Linux/X11/X11ActiveApplication.h"
#include "Linux/X11/X11KeystrokeSender.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Linux/X11/XcbHandles.h"
#include "Paste/PasteService.h"
#include "Utilities/ContinuousClock.h"
#include "support/LogCapture.h"
#include "support/MainThreadWatchdog.h"
#include "support/ManualClock.h"
#include "support/ManualSleep.h"
#include "support/OutsideClipboard.h"
#include "support/PasteTargetProcess.h"
#include "support/TestEntry.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace X11PasteTests {

using namespace quorvik;
using namespace std::chrono_literals;

namespace {

void holdShift(bool down)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, 50, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// A window of another application, which the window manager gives the focus.
class OtherWindow {
public:
    OtherWindow()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_window = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 100, 100, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const char wmClass[] = "quorvik-other\0QuorvikOther";
        xcb_change_property(
            m_conn, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
        xcb_map_window(m_conn, m_window);
        xcb_flush(m_conn);
    }
    ~OtherWindow() { xcb_disconnect(m_conn); }
    xcb_window_t window() const { return m_window; }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A client of the display on a connection of its own, with a window of its own, that
// takes its events on a thread of its own once started. Declared last in its owner, it
// ends the thread before the owner's members go.
class ClientThread {
public:
    ClientThread()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_window = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    }
    ~ClientThread()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_conn);
    }
    xcb_connection_t* connection() const { return m_conn; }
    xcb_window_t window() const { return m_window; }

    // Hands every event to `take`, which frees nothing, from the thread.
    void start(std::function<void(xcb_generic_event_t*)> take)
    {
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        m_thread = std::thread([this, take = std::move(take)] {
            pollfd fd { xcb_get_file_descriptor(m_conn), POLLIN, 0 };
            while (!m_stop) {
                // Wakes now and then to see whether the test is over.
                ::poll(&fd, 1, 50);
                while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
                    take(e);
                    std::free(e);
                }
            }
        });
    }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// A clipboard manager: it reads the clipboard's text as soon as its owner changes, to
// keep a history.
class ClipboardManager {
public:
    ClipboardManager()
    {
        xcb_connection_t* c = m_client.connection();
        m_clipboard = atom(c, "CLIPBOARD");
        m_utf8 = atom(c, "UTF8_STRING");
        m_property = atom(c, "QUORVIK_MANAGER");
        m_xfixesEvent = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_xfixes_select_selection_input(c, root, m_clipboard, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        m_client.start([this](xcb_generic_event_t* e) { take(e); });
    }
    int reads() const { return m_reads; }

private:
    void take(xcb_generic_event_t* e)
    {
        xcb_connection_t* c = m_client.connection();
        const std::uint8_t type = e->response_type & 0x7f;
        if (type == m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
            if (notify->owner != XCB_NONE)
                xcb_convert_selection(
                    c, m_client.window(), m_clipboard, m_utf8, m_property, notify->selection_timestamp);
            xcb_flush(c);
        } else if (type == XCB_SELECTION_NOTIFY) {
            std::free(xcb_get_property_reply(
                c, xcb_get_property(c, 1, m_client.window(), m_property, XCB_ATOM_ANY, 0, 1 << 20), nullptr));
            ++m_reads;
        }
    }

    xcb_atom_t m_clipboard = 0, m_utf8 = 0, m_property = 0;
    std::uint8_t m_xfixesEvent = 0;
    std::atomic<int> m_reads = 0;
    ClientThread m_client;
};

// A program that holds the clipboard and has stopped answering.
class SilentOwner {
public:
    SilentOwner()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        const xcb_window_t window = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_set_selection_owner(m_conn, window, atom(m_conn, "CLIPBOARD"), XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }
    ~SilentOwner() { xcb_disconnect(m_conn); }

private:
    xcb_connection_t* m_conn = nullptr;
};

// Whether X time `a` comes after `b`.
bool isLater(xcb_timestamp_t a, xcb_timestamp_t b)
{
    return std::int32_t(a - b) > 0;
}

// The X server's time, read as ICCCM says: from the event of a property change on a
// window of its own. 0 when no answer came.
class ServerClock {
public:
    ServerClock()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        m_window = createHiddenWindow(m_conn, XCB_EVENT_MASK_PROPERTY_CHANGE);
        m_atom = atom(m_conn, "QUORVIK_TIME");
    }
    ~ServerClock() { xcb_disconnect(m_conn); }

    xcb_timestamp_t now()
    {
        xcb_change_property(m_conn, XCB_PROP_MODE_APPEND, m_window, m_atom, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_conn);
        QDeadlineTimer deadline(5000);
        pollfd fd { xcb_get_file_descriptor(m_conn), POLLIN, 0 };
        while (!deadline.hasExpired() && !xcb_connection_has_error(m_conn)) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
                const bool stamp = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
                const xcb_timestamp_t time = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
                std::free(e);
                if (stamp)
                    return time;
            }
            ::poll(&fd, 1, int(deadline.remainingTime()));
        }
        return 0;
    }
    // The first time of the server's after `t`: the clock moves every millisecond.
    xcb_timestamp_t after(xcb_timestamp_t t)
    {
        for (;;) {
            const xcb_timestamp_t time = now();
            if (time == 0 || isLater(time, t))
                return time;
        }
    }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_atom = 0;
};

// A program that takes the clipboard with a time later than any event the program
// under test has dispatched (its main thread runs nothing meanwhile), and serves its
// text from a thread of its own. Like Qt and GTK, it refuses a request older than its
// claim.
class FreshOwner {
public:
    FreshOwner()
    {
        xcb_connection_t* c = m_client.connection();
        m_clipboard = atom(c, "CLIPBOARD");
        m_utf8 = atom(c, "UTF8_STRING");
        m_targets = atom(c, "TARGETS");
        m_incr = atom(c, "INCR");
        m_client.start([this](xcb_generic_event_t* e) {
            const std::uint8_t type = e->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST)
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(e));
            else if (type == XCB_PROPERTY_NOTIFY)
                sendNextPiece(*reinterpret_cast<xcb_property_notify_event_t*>(e));
        });
    }
    // From now on the text goes out in pieces of this many bytes (the INCR protocol),
    // as a large clipboard does.
    void answerInPieces(int bytes) { m_pieceSize = bytes; }

    // Takes the clipboard holding `text`; false when the server did not give it.
    bool claim(const QByteArray& text)
    {
        {
            const std::lock_guard lock(m_textLock);
            m_text = text;
        }
        const xcb_timestamp_t at = m_clock.after(m_clock.now());
        if (at == 0)
            return false;
        m_claimedAt = at;
        xcb_connection_t* c = m_client.connection();
        xcb_set_selection_owner(c, m_client.window(), m_clipboard, at);
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_clipboard), nullptr), &std::free);
        return owner && owner->owner == m_client.window();
    }
    int refused() const { return m_refused; }
    // From now on each request waits, unanswered, until `releaseAnswers`: a program busy
    // with something else.
    void holdAnswers() { m_holding = true; }
    void releaseAnswers()
    {
        {
            const std::lock_guard lock(m_holdLock);
            m_holding = false;
        }
        m_released.notify_all();
    }
    int requests() const { return m_requests; }

private:
    void answer(const xcb_selection_request_event_t& request)
    {
        ++m_requests;
        {
            std::unique_lock lock(m_holdLock);
            m_released.wait(lock, [this] { return !m_holding; });
        }
        xcb_connection_t* c = m_client.connection();
        xcb_selection_notify_event_t notify = selectionNotifyFor(request);
        if (request.time != XCB_CURRENT_TIME && isLater(m_claimedAt, request.time)) {
            ++m_refused;
        } else if (request.target == m_targets) {
            const xcb_atom_t targets[] = { m_targets, m_utf8 };
            xcb_change_property(
                c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32, 2, targets);
            notify.property = request.property;
        } else if (request.target == m_utf8) {
            QByteArray text;
            {
                const std::lock_guard lock(m_textLock);
                text = m_text;
            }
            if (m_pieceSize > 0) {
                // The requestor's deletions of the property ask for each next piece.
                const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
                m_pieces = { request.requestor, request.property, text, 0 };
                const std::uint32_t size = std::uint32_t(text.size());
                xcb_change_property(
                    c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, m_incr, 32, 1, &size);
            } else {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, m_utf8, 8,
                    std::uint32_t(text.size()), text.constData());
            }
            notify.property = request.property;
        }
        xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(c);
    }

    void sendNextPiece(const xcb_property_notify_event_t& event)
    {
        if (event.state != XCB_PROPERTY_DELETE || event.window != m_pieces.requestor || event.atom != m_pieces.property
            || m_pieces.sent > m_pieces.text.size())
            return;
        const qsizetype length = std::min<qsizetype>(m_pieceSize, m_pieces.text.size() - m_pieces.sent);
        xcb_connection_t* c = m_client.connection();
        // The last piece is an empty one.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_pieces.requestor, m_pieces.property, m_utf8, 8,
            std::uint32_t(length), m_pieces.text.constData() + m_pieces.sent);
        m_pieces.sent += length == 0 ? 1 : length;
        ++m_piecesSent;
        xcb_flush(c);
    }

public:
    int piecesSent() const { return m_piecesSent; }

private:
    struct Pieces {
        xcb_window_t requestor = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
        QByteArray text;
        qsizetype sent = 0;
    };
    Pieces m_pieces; // the client thread's own
    std::atomic<int> m_pieceSize = 0;
    std::atomic<int> m_piecesSent = 0;
    ServerClock m_clock;
    xcb_atom_t m_clipboard = 0, m_utf8 = 0, m_targets = 0, m_incr = 0;
    std::mutex m_textLock;
    QByteArray m_text;
    std::atomic<xcb_timestamp_t> m_claimedAt = 0;
    std::atomic<int> m_refused = 0;
    std::mutex m_holdLock;
    std::condition_variable m_released;
    std::atomic<bool> m_holding = false;
    std::atomic<int> m_requests = 0;
    ClientThread m_client;
};

// A clock whose sleeps end when the test says so, at once and with no event dispatched
// on the way (a signal's awaiter would resume from the event loop).
class HeldSleeps {
public:
    ModifierReleaseWait::Clock clock()
    {
        return { [] { return ContinuousClock::now(); }, [this](std::chrono::nanoseconds) { return hold(this); } };
    }
    bool holding() const { return bool(m_held); }
    void release() { std::exchange(m_held, {}).resume(); }

private:
    struct Hold {
        HeldSleeps* sleeps;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { sleeps->m_held = handle; }
        void await_resume() const noexcept { }
    };
    static QCoro::Task<bool> hold(HeldSleeps* sleeps)
    {
        co_await Hold { sleeps };
        co_return true;
    }
    std::coroutine_handle<> m_held;
};

const QByteArray html = "<p>rich <b>text</b></p>";
const QByteArray png = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");

} // namespace

class tst_X11Paste : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        target = std::make_unique<test::PasteTargetProcess>(QStringLiteral(QUORVIK_PASTE_TARGET));
        QVERIFY2(target->start(), "the paste target did not come up with the focus");
        QVERIFY(keys.available());
    }
    void cleanup()
    {
        // Let a scheduled restore run before the next test lends the clipboard.
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        pasteboard.keepSnapshotReady(false);
        target.reset();
    }

    void textLandsInTheFocusedField()
    {
        const auto outcome = QCoro::waitFor(service.pasteWithOutcome("hello world", {}, false, 150ms));
        QCOMPARE(outcome, PasteOutcome::eventPosted());
        QTRY_COMPARE(target->fieldOnly(), "hello world");
    }

    void everyFormatComesBack()
    {
        QCOMPARE(target->ask("own text/html=" + html.toBase64() + " image/png=" + png.toBase64()), "ok");
        QTRY_VERIFY(QCoro::waitFor(pasteboard.snapshot()).value_or(PasteboardSnapshot {}).value(0).size() >= 2);
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome("x", {}, false, 150ms)), PasteOutcome::eventPosted());
        QTRY_COMPARE(target->fieldOnly(), "x");
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        // The target's view of the clipboard follows once it has seen the owner change.
        QTRY_COMPARE(target->clipboard("text/html"), html);
        QCOMPARE(target->clipboard("image/png"), png);
        QVERIFY(!target->formats().contains("text/plain"));
    }

    // The target owns the clipboard with these formats; after a paste, the same formats
    // and bytes are back.
    void formatsRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("own"); // the target's "own" arguments, format=base64
        auto arg = [](const QByteArray& format, const QByteArray& bytes) { return format + '=' + bytes.toBase64(); };
        QTest::newRow("plain text") << arg("text/plain", "grüße 👍");
        QTest::newRow("text and html") << arg("text/plain", "rich text") + ' ' + arg("text/html", html);
        QTest::newRow("uri list") << arg("text/uri-list", "file:///tmp/a%20b\r\n");
        QTest::newRow("files") << arg("x-special/gnome-copied-files", "copy\nfile:///tmp/a");
        QTest::newRow("custom binary") << arg("application/x-quorvik-test", QByteArray("\0\1\2\xff", 4));
        QTest::newRow("rtf") << arg("text/rtf", "{\\rtf1 hi}");
        QTest::newRow("jpeg") << arg("image/jpeg", QByteArray("\xff\xd8\xff\xe0 not really", 15));
        QTest::newRow("svg") << arg("image/svg+xml", "<svg/>");
    }
    void formatsRoundTrip()
    {
        QFETCH(QByteArray, own);
        QCOMPARE(target->ask("own " + own), "ok");
        QTRY_VERIFY(!QCoro::waitFor(pasteboard.snapshot()).value_or(PasteboardSnapshot {}).isEmpty());
        const QJsonObject before = target->state().value("clipboard").toObject();
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome("z", {}, false, 150ms)), PasteOutcome::eventPosted());
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        // The target's Qt shows another owner's clipboard as it last read it until it has
        // dispatched the owner change: its view is read until the restore shows in it.
        QJsonObject after;
        const QStringList owned = before.keys();
        // A time-out falls through to the comparisons, which name the format that differs.
        (void)QTest::qWaitFor([&] {
            after = target->state().value("clipboard").toObject();
            return std::all_of(owned.cbegin(), owned.cend(),
                [&](const QString& format) { return after.value(format) == before.value(format); });
        });
        // Every format comes back with its bytes. A reader may see more: Qt, now the
        // owner, offers the selection protocol's own targets, a text form of a URI
        // list and its decoded form of an image besides.
        for (const QString& format : before.keys())
            QCOMPARE(after.value(format), before.value(format));
        // The restored clipboard carries none of the protocol's targets as data.
        for (const auto& [format, bytes] :
            QCoro::waitFor(pasteboard.snapshot()).value_or(PasteboardSnapshot {}).value(0))
            QVERIFY2(format.contains('/'), qPrintable(format));
    }

    void emptyClipboardStaysEmpty()
    {
        QCOMPARE(target->ask("clear"), "ok");
        QTRY_VERIFY(QCoro::waitFor(pasteboard.snapshot()) == PasteboardSnapshot {});
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome("y", {}, false, 150ms)), PasteOutcome::eventPosted());
        QTRY_COMPARE(target->fieldOnly(), "y");
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        QTRY_VERIFY(target->formats().isEmpty());
    }

    // While a capture runs the snapshot is taken, and the paste at its end fetches
    // nothing: it finds the snapshot at hand, and what comes back afterwards is exactly
    // what the clipboard held.
    void snapshotIsTakenBeforeThePaste_data()
    {
        QTest::addColumn<QByteArray>("own"); // the target's command
        QTest::addColumn<QString>("format"); // the format compared afterwards, none for an empty clipboard
        QTest::newRow("text and html") << "own text/plain=" + QByteArray("grüße").toBase64() + " text/html="
                + html.toBase64() << "text/html";
        // Far larger than one request: it comes in pieces.
        QTest::newRow("10 MB image") << QByteArray("fill image/png 10485760") << "image/png";
        QTest::newRow("empty clipboard") << QByteArray("clear") << QString();
    }
    void snapshotIsTakenBeforeThePaste()
    {
        QFETCH(QByteArray, own);
        QFETCH(QString, format);
        QCOMPARE(target->ask(own), "ok");
        const QByteArray before = format.isEmpty() ? QByteArray() : target->clipboard(format);
        QVERIFY(format.isEmpty() || !before.isEmpty());
        QSignalSpy fetched(&pasteboard, &X11Pasteboard::snapshotFetched);
        pasteboard.keepSnapshotReady(true);
        QVERIFY(fetched.wait(10000));
        const int fetches = pasteboard.snapshotFetches();
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome("z", {}, false, 150ms)), PasteOutcome::eventPosted());
        QCOMPARE(pasteboard.snapshotFetches(), fetches);
        QTRY_COMPARE(target->fieldOnly(), "z");
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        if (format.isEmpty()) {
            QTRY_VERIFY(target->formats().isEmpty());
        } else {
            QTRY_COMPARE(target->clipboard(format), before);
        }
    }

    // Another program copies while the user speaks: the snapshot follows it, without
    // being asked, and the paste gives back the newer copy. A copy made just before the
    // paste, before the program has taken in any event, is seen too: it is fetched then,
    // never the older snapshot restored.
    void ownerChangesWhileTheSnapshotIsReady_data()
    {
        QTest::addColumn<bool>("justBeforeThePaste");
        QTest::newRow("while speaking") << false;
        QTest::newRow("just before the paste") << true;
    }
    void ownerChangesWhileTheSnapshotIsReady()
    {
        QFETCH(bool, justBeforeThePaste);
        QCOMPARE(target->ask("own text/plain=" + QByteArray("older").toBase64()), "ok");
        QSignalSpy fetched(&pasteboard, &X11Pasteboard::snapshotFetched);
        pasteboard.keepSnapshotReady(true);
        QVERIFY(fetched.wait(10000));
        FreshOwner owner;
        QVERIFY(owner.claim("newer"));
        if (!justBeforeThePaste)
            QVERIFY(fetched.wait(10000));
        const int fetches = pasteboard.snapshotFetches();
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome("z", {}, false, 150ms)), PasteOutcome::eventPosted());
        QCOMPARE(pasteboard.snapshotFetches(), fetches + (justBeforeThePaste ? 1 : 0));
        QTRY_COMPARE(target->fieldOnly(), "z");
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        QCOMPARE(test::clipboardFromOutside(qgetenv("DISPLAY")), "newer");
    }

    // A large clipboard comes in pieces (INCR), and all of it comes back.
    void clipboardInPiecesComesBackWhole()
    {
        QByteArray text(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = char('a' + i % 26);
        FreshOwner owner;
        owner.answerInPieces(64 * 1024);
        QVERIFY(owner.claim(text));
        QSignalSpy fetched(&pasteboard, &X11Pasteboard::snapshotFetched);
        pasteboard.keepSnapshotReady(true);
        QVERIFY(fetched.wait(10000));
        QVERIFY(owner.piecesSent() > 16);
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome("z", {}, false, 150ms)), PasteOutcome::eventPosted());
        QTRY_COMPARE(target->fieldOnly(), "z");
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        QCOMPARE(test::clipboardFromOutside(qgetenv("DISPLAY")).toLatin1(), text);
    }

    // An owner slow to answer holds up the paste, never the main thread: while it has
    // not answered, the paste waits with the event loop running.
    void slowOwnerLeavesTheMainThreadFree()
    {
        // The target's text edit would ask the owner too.
        QCOMPARE(target->ask("lazy 0"), "ok");
        FreshOwner owner;
        QVERIFY(owner.claim("slow"));
        owner.holdAnswers();
        auto pasting = service.pasteWithOutcome("z", {}, false, 150ms);
        QTRY_COMPARE(owner.requests(), 1);
        QVERIFY(!pasting.isReady());
        owner.releaseAnswers();
        QCOMPARE(QCoro::waitFor(std::move(pasting)), PasteOutcome::eventPosted());
        QTRY_COMPARE(target->fieldOnly(), "z");
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        QCOMPARE(test::clipboardFromOutside(qgetenv("DISPLAY")), "slow");
    }

    void heldShiftLeavesTheFieldAlone()
    {
        QVERIFY(target->setField("before"));
        holdShift(true);
        const auto outcome = QCoro::waitFor(service.pasteWithOutcome("typed", {}, false, 150ms));
        holdShift(false);
        QCOMPARE(outcome, PasteOutcome::clipboardOnly(PasteFailure::of(PasteFailure::Kind::modifierKeysStillHeld)));
        QCOMPARE(target->fieldOnly(), "before");
        QTRY_COMPARE(target->clipboard("text/plain"), "typed");
    }

    void lateFetchingTargetStillGetsTheText()
    {
        QCOMPARE(target->ask("own text/plain=" + QByteArray("older").toBase64()), "ok");
        QTRY_COMPARE(pasteboard.string(), "older");
        QCOMPARE(target->ask("lazy 1200"), "ok");
        const int capsHit = pasteboard.fetchTimeouts();
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome("late text", {}, false, 150ms)), PasteOutcome::eventPosted());
        QTRY_COMPARE_WITH_TIMEOUT(target->fieldOnly(), "late text", 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        // The restore followed the target's late read, not the latest moment.
        QCOMPARE(pasteboard.fetchTimeouts(), capsHit);
        QTRY_COMPARE(target->clipboard("text/plain"), "older");
    }

    // A clipboard manager reads each new clipboard at once; its read is not the
    // target's, which comes a second later and must still get the dictation, not the
    // user's previous clipboard.
    void clipboardManagersReadIsNotTheTargets()
    {
        QCOMPARE(target->ask("own text/plain=" + QByteArray("older").toBase64()), "ok");
        QTRY_COMPARE(pasteboard.string(), "older");
        QCOMPARE(target->ask("lazy 1200"), "ok");
        const ClipboardManager manager;
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome("late text", {}, false, 150ms)), PasteOutcome::eventPosted());
        QTRY_VERIFY_WITH_TIMEOUT(manager.reads() > 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(target->fieldOnly(), "late text", 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        QTRY_COMPARE(target->clipboard("text/plain"), "older");
    }

    // The clipboard's owner has stopped answering: the dictation is pasted without a
    // long wait, stays on the clipboard afterwards (nothing to give back), and the log
    // says the clipboard could not be read instead of claiming it was restored.
    void silentOwnerLeavesTheDictationOnTheClipboard()
    {
        // The target's text edit would ask the silent owner too, and hang with it.
        QCOMPARE(target->ask("lazy 0"), "ok");
        // Qt takes the clipboard with the time of the last owner change it saw.
        QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);
        const SilentOwner owner;
        QVERIFY(changed.wait());
        const test::LogCapture log(QStringLiteral("paste"));
        {
            // Qt's own wait for an owner is 5 s.
            const test::MainThreadWatchdog watchdog(4s);
            QCOMPARE(
                QCoro::waitFor(service.pasteWithOutcome("dictated", {}, false, 150ms)), PasteOutcome::eventPosted());
            QTRY_COMPARE_WITH_TIMEOUT(target->fieldOnly(), "dictated", 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        }
        QTRY_COMPARE(target->clipboard("text/plain"), "dictated");
        QVERIFY2(log.matching("restored").isEmpty(), qPrintable(log.joined()));
        QVERIFY2(!log.matching("did not answer").isEmpty(), qPrintable(log.joined()));
    }

    // xterm takes Ctrl+V for a control character (the shell would then insert the
    // next key literally) and pastes only the primary selection, with Shift+Insert.
    // Its shell reads one line and writes it to a file: the line must be the text.
    void xtermGetsTheTextOnItsLine()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("line"));
        QProcess xterm;
        xterm.start(QStringLiteral("xterm"),
            { QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                QStringLiteral("IFS= read -r line; printf %s \"$line\" > \"$0\""), out });
        QVERIFY(xterm.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(
            workspace.frontmostApplication() && workspace.frontmostApplication()->processID == xterm.processId(),
            10000);
        QCOMPARE(
            QCoro::waitFor(service.pasteWithOutcome("echo hi there", {}, false, 150ms)), PasteOutcome::eventPosted());
        // Once xterm has fetched the text (the restore follows its request), the user's
        // Return ends the line.
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        for (const auto type : { XCB_KEY_PRESS, XCB_KEY_RELEASE })
            xcb_test_fake_input(c, type, 36, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
        const auto line = [&] {
            QFile file(out);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_COMPARE_WITH_TIMEOUT(line(), QByteArray("echo hi there"), 10000);
    }

    // A target that never asks (it would paste a minute later) gets its clipboard back
    // at the latest moment, and not before.
    void targetThatNeverAsksIsRestoredAtTheLatest()
    {
        QCOMPARE(target->ask("own text/plain=" + QByteArray("older").toBase64()), "ok");
        QTRY_COMPARE(pasteboard.string(), "older");
        QCOMPARE(target->ask("lazy 60000"), "ok");
        const int capsHit = pasteboard.fetchTimeouts();
        // Earlier pastes' latest moments never came: they were read in time.
        const int unread = latest.waiting;
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome("unread", {}, false, 150ms)), PasteOutcome::eventPosted());
        QTRY_COMPARE_WITH_TIMEOUT(latest.waiting, unread + 1, 5000);
        QVERIFY(latest.requested.last() <= PasteService::restoreAtTheLatest - PasteService::restoreDelay);
        QVERIFY(service.hasPendingRestore());
        emit latest.elapse();
        QTRY_VERIFY(!service.hasPendingRestore());
        QCOMPARE(pasteboard.fetchTimeouts(), capsHit + 1);
        QTRY_COMPARE(target->clipboard("text/plain"), "older");
        QCOMPARE(target->fieldOnly(), QString());
    }

    void selectionRewriteReplacesTheSelection()
    {
        giveTheTargetASelection();
        if (QTest::currentTestFailed())
            return;
        QStringList asked;
        const Pasting::RewriteProvider provider = rewriteProvider(asked);
        // The copy is watched for a bounded time on the service's clock, here the
        // test's: it moves on once the target's copy has landed, and then past the
        // pause before the restore, however long the target took.
        test::ManualClock clock;
        PasteService rewriter { pasteboard, keys, workspace, [] { return true; }, clock.clock() };
        const std::int64_t beforeCopy = pasteboard.changeCount();
        auto rewrite = rewriter.performSelectionRewrite(provider);
        QTRY_VERIFY_WITH_TIMEOUT(clock.pendingSleeps() == 1 && pasteboard.changeCount() != beforeCopy, 10000);
        clock.advance(PasteService::copyPollInterval);
        QTRY_COMPARE_WITH_TIMEOUT(clock.pendingSleeps(), std::size_t(1), 10000);
        clock.advance(PasteService::restoreDelay);
        checkRewriteDone(QCoro::waitFor(std::move(rewrite)), asked);
    }

    // Another program takes the clipboard a moment after the last event the program has
    // dispatched, as the target does on a copy. Until Qt has taken that claim in, its
    // requests carry an older time and the owner refuses a read: a read catches up
    // first. Our own writes carry the server's time of the moment: they take at once.
    void claimNewerThanAnythingSeen_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("read") << "read";
        QTest::newRow("write") << "write";
        QTest::newRow("restore") << "restore";
    }
    void claimNewerThanAnythingSeen()
    {
        QFETCH(QString, operation);
        const PasteboardSnapshot ours { { { QStringLiteral("text/plain"), QByteArray("ours") } } };
        auto write = [&] { return operation == "write" ? pasteboard.writeString("ours") : pasteboard.restore(ours); };
        FreshOwner owner;
        // From here to the wait the main thread dispatches no event.
        QVERIFY(owner.claim("theirs"));
        if (operation == "read") {
            QCoro::waitFor(pasteboard.catchUp(PasteService::catchUpLimit));
            QCOMPARE(pasteboard.string(), "theirs");
            QCOMPARE(owner.refused(), 0);
        } else {
            QVERIFY2(write(), "a write right after another program's claim did not take");
            QCOMPARE(test::clipboardFromOutside(qgetenv("DISPLAY")), "ours");
        }
    }

    // The result card's Copy right after another program's copy, whose claim is later
    // than any event the program has dispatched: the copy takes that claim in first, so
    // the clipboard holds the card's text and the card says it copied.
    void copyRightAfterAnotherProgramsCopy()
    {
        const auto defaults = UserDefaults::makeTemporary();
        IndicatorController indicator(*defaults, nullptr);
        indicator.setPasteboard(&pasteboard);
        indicator.show(IndicatorState::result(QStringLiteral("ours"), true));
        FreshOwner owner;
        // From here to the copy the main thread dispatches no event.
        QVERIFY(owner.claim("theirs"));
        indicator.indicatorClicked(IndicatorHitRegion::copyText);
        QTRY_VERIFY(indicator.didCopy());
        QCOMPARE(test::clipboardFromOutside(qgetenv("DISPLAY")), "ours");
    }

    // The rewrite reads the target's copy while the copy is later than any event the
    // program has dispatched: it must take the copy in first, or the target refuses the
    // read as too old and the selection looks empty.
    void rewriteReadsACopyNewerThanAnythingSeen()
    {
        giveTheTargetASelection();
        if (QTest::currentTestFailed())
            return;
        QStringList asked;
        const Pasting::RewriteProvider provider = rewriteProvider(asked);
        HeldSleeps sleeps;
        PasteService rewriter { pasteboard, keys, workspace, [] { return true; }, sleeps.clock() };
        // The snapshot at hand, the rewrite runs to its copy key without waiting for the
        // event loop.
        QSignalSpy fetched(&pasteboard, &X11Pasteboard::snapshotFetched);
        pasteboard.keepSnapshotReady(true);
        QVERIFY(fetched.wait(10000));
        const std::int64_t beforeCopy = pasteboard.changeCount();
        ServerClock server;
        // From here until the copy has been read, no event is dispatched, and the copy
        // key goes out later than any event dispatched so far.
        QVERIFY(server.after(server.now()) != 0);
        auto rewrite = rewriter.performSelectionRewrite(provider);
        const QDeadlineTimer copied(10000);
        while (pasteboard.changeCount() == beforeCopy && !copied.hasExpired()) { }
        QVERIFY2(pasteboard.changeCount() != beforeCopy, "the target did not copy");
        if (sleeps.holding())
            sleeps.release();
        // From here on every sleep ends as soon as it begins.
        while (!rewrite.isReady()) {
            QTRY_VERIFY_WITH_TIMEOUT(sleeps.holding() || rewrite.isReady(), 10000);
            if (sleeps.holding())
                sleeps.release();
        }
        checkRewriteDone(QCoro::waitFor(std::move(rewrite)), asked);
    }

    // The target's window is frontmost, named by its desktop entry; another window
    // takes the focus, and activation brings the target back.
    void frontmostApplicationAndActivation()
    {
        QTemporaryDir applications;
        QFile entry(applications.filePath("org.quorvik.PasteTarget.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Paste Target\nStartupWMClass=Quorvik_paste_target\n");
        entry.close();
        X11ActiveApplication active({}, { applications.path() });

        const auto front = active.frontmostApplication();
        QVERIFY(front);
        QCOMPARE(front->id.value_or(QString()), "org.quorvik.PasteTarget");
        QCOMPARE(front->name, "Paste Target");
        QCOMPARE(front->processID.value_or(-1), target->pid());

        OtherWindow other;
        QTRY_COMPARE_WITH_TIMEOUT(active.frontmostApplication().value_or(Workspace::FrontmostApplication {}).windowID,
            std::uint64_t(other.window()), 5000);
        // Without a desktop entry the class is the id.
        QCOMPARE(active.frontmostApplication()->id.value_or(QString()), "QuorvikOther");
        QCOMPARE(active.activate("org.example.NotRunning"), Workspace::Activation::notRunning);
        QCOMPARE(active.activate("org.quorvik.PasteTarget"), Workspace::Activation::activated);
        QTRY_COMPARE_WITH_TIMEOUT(
            active.frontmostApplication().value_or(Workspace::FrontmostApplication {}).id.value_or(QString()),
            "org.quorvik.PasteTarget", 5000);
    }

private:
    // The target owns "mine" on the clipboard; its field holds "  teh cat  ", all selected.
    void giveTheTargetASelection()
    {
        QCOMPARE(target->ask("own text/plain=" + QByteArray("mine").toBase64()), "ok");
        QTRY_COMPARE(pasteboard.string(), "mine");
        QVERIFY(target->setField("  teh cat  "));
    }
    // Answers "The cat.", noting what it was asked.
    static Pasting::RewriteProvider rewriteProvider(QStringList& asked)
    {
        return [&asked](QString text) -> QCoro::Task<tl::expected<QString, SelectionRewriteProviderError>> {
            asked << text;
            co_return QStringLiteral("The cat.");
        };
    }
    // The rewrite asked once, replaced the selection and gave the clipboard back.
    void checkRewriteDone(const tl::expected<SelectionRewriteTransactionResult, SelectionRewriteProviderError>& result,
        const QStringList& asked)
    {
        QVERIFY(result.has_value());
        QCOMPARE(int(result->kind), int(SelectionRewriteTransactionResult::Kind::completed));
        QCOMPARE(asked, QStringList { "teh cat" });
        QCOMPARE(result->paste, PasteOutcome::eventPosted());
        QTRY_COMPARE(target->fieldOnly(), "The cat.");
        QTRY_COMPARE(target->clipboard("text/plain"), "mine");
    }

    std::unique_ptr<test::PasteTargetProcess> target;
    // The latest moment of a restore comes when a test says so: a target that reads
    // late, on a loaded machine, is never overtaken by it.
    test::ManualSleep latest;
    X11Pasteboard pasteboard { {}, latest.sleep() };
    X11KeystrokeSender keys;
    DesktopWorkspace workspace;
    PasteService service { pasteboard, keys, workspace, [] { return true; } };
};

QUORVIK_TEST_MAIN(tst_X11Paste)

} // namespace X11PasteTests

#include "tst_X11Paste.moc"

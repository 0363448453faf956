#include "Linux/X11/X11Pasteboard.h"
#include "Linux/X11/XcbHandles.h"
#include "support/OutsideClipboard.h"
#include "support/TestEntry.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace X11SelectionOwnerTests {

using namespace quorvik;
using namespace std::chrono_literals;

namespace {

using Event = XcbReply<xcb_generic_event_t>;

// Another client of the display reading our selections the way programs do, from this
// thread and without its event loop: while it waits, the program's main thread runs
// nothing else.
class Reader {
public:
    Reader()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        m_window = createHiddenWindow(m_conn, XCB_EVENT_MASK_PROPERTY_CHANGE);
    }
    ~Reader() { disconnect(); }
    // Goes away, its window with it.
    void disconnect()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
        m_conn = nullptr;
    }
    xcb_connection_t* connection() const { return m_conn; }
    xcb_window_t window() const { return m_window; }
    xcb_atom_t atom(const QByteArray& name) { return internAtom(m_conn, name.constData()); }
    QByteArray atomName(xcb_atom_t atom)
    {
        XcbReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_conn, xcb_get_atom_name(m_conn, atom), nullptr));
        return reply ? QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                     : QByteArray();
    }

    // Asks the owner of `selection` (CLIPBOARD unless named) to convert `target` into
    // `property` of our window (an empty name: none), emptied first unless it holds the
    // list of a MULTIPLE.
    void ask(const QByteArray& target, const QByteArray& property = "QUORVIK_READ",
        xcb_timestamp_t time = XCB_CURRENT_TIME, const QByteArray& selection = "CLIPBOARD")
    {
        const xcb_atom_t into = property.isEmpty() ? xcb_atom_t(XCB_NONE) : atom(property);
        if (into != XCB_NONE && target != "MULTIPLE")
            xcb_delete_property(m_conn, m_window, into);
        xcb_convert_selection(m_conn, m_window, atom(selection), atom(target), into, time);
        xcb_flush(m_conn);
    }

    // The next event of `type` that `wanted` takes, the others dropped; none after 5 s.
    Event next(std::uint8_t type, const std::function<bool(const xcb_generic_event_t*)>& wanted)
    {
        const QDeadlineTimer deadline(5000);
        pollfd fd { xcb_get_file_descriptor(m_conn), POLLIN, 0 };
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
                Event event(e);
                if ((e->response_type & 0x7f) == type && wanted(e))
                    return event;
            }
            if (deadline.hasExpired() || xcb_connection_has_error(m_conn))
                return nullptr;
            ::poll(&fd, 1, int(deadline.remainingTime()));
        }
    }
    // The owner's answer: the property it named, None for a refusal; nothing when none came.
    std::optional<xcb_atom_t> answered()
    {
        const Event e = next(XCB_SELECTION_NOTIFY, [this](const xcb_generic_event_t* e) {
            return reinterpret_cast<const xcb_selection_notify_event_t*>(e)->requestor == m_window;
        });
        if (!e)
            return std::nullopt;
        return reinterpret_cast<const xcb_selection_notify_event_t*>(e.get())->property;
    }
    // A new value of `property` on our window (a piece has come).
    bool newValue(xcb_atom_t property)
    {
        return bool(next(XCB_PROPERTY_NOTIFY, [this, property](const xcb_generic_event_t* e) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return notify->window == m_window && notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE;
        }));
    }

    struct Value {
        QByteArray type;
        int format = 0;
        QByteArray bytes;
    };
    Value property(xcb_atom_t property, bool remove)
    {
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_conn,
            xcb_get_property(m_conn, remove, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff), nullptr));
        if (!reply || reply->type == XCB_NONE)
            return {};
        return { atomName(reply->type), reply->format,
            QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                xcb_get_property_value_length(reply.get())) };
    }

    struct Answer {
        bool came = false;
        bool refused = true;
        bool inPieces = false;
        Value value;
    };
    // Waits for the answer to the request asked and reads it, a large one piece by piece.
    Answer answer()
    {
        Answer answer;
        const std::optional<xcb_atom_t> into = answered();
        answer.came = bool(into);
        if (!into || *into == XCB_NONE)
            return answer;
        answer.refused = false;
        // Read with delete: for a large answer that asks for its first piece.
        answer.value = property(*into, true);
        if (answer.value.type != "INCR")
            return answer;
        answer.inPieces = true;
        answer.value.bytes.clear();
        for (;;) {
            if (!newValue(*into))
                return {};
            const Value piece = property(*into, true);
            answer.value.type = piece.type;
            answer.value.format = piece.format;
            if (piece.bytes.isEmpty())
                return answer;
            answer.value.bytes += piece.bytes;
        }
    }
    Answer read(const QByteArray& target, xcb_timestamp_t time = XCB_CURRENT_TIME)
    {
        ask(target, "QUORVIK_READ", time);
        return answer();
    }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
};

// A clipboard manager: asked to keep the clipboard (SAVE_TARGETS), it reads the
// owner's text, takes the clipboard over and serves that text from then on, on a
// thread of its own.
class ManagerStandIn {
public:
    ManagerStandIn()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        m_window = createHiddenWindow(m_conn);
        m_manager = internAtom(m_conn, "CLIPBOARD_MANAGER");
        m_saveTargets = internAtom(m_conn, "SAVE_TARGETS");
        m_clipboard = internAtom(m_conn, "CLIPBOARD");
        m_utf8 = internAtom(m_conn, "UTF8_STRING");
        m_targets = internAtom(m_conn, "TARGETS");
        m_saved = internAtom(m_conn, "QUORVIK_MANAGER_SAVED");
        xcb_set_selection_owner(m_conn, m_window, m_manager, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }
    ~ManagerStandIn()
    {
        const std::uint64_t one = 1;
        (void)!::write(m_stop, &one, sizeof one);
        m_thread.join();
        ::close(m_stop);
        xcb_disconnect(m_conn);
    }
    QByteArray kept() const
    {
        const std::lock_guard lock(m_lock);
        return m_text;
    }

private:
    void run()
    {
        pollfd fds[2] = { { xcb_get_file_descriptor(m_conn), POLLIN, 0 }, { m_stop, POLLIN, 0 } };
        while (!(fds[1].revents & POLLIN)) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
                const Event event(e);
                if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                    answer(*reinterpret_cast<const xcb_selection_request_event_t*>(e));
            }
            ::poll(fds, 2, -1);
        }
    }
    void answer(const xcb_selection_request_event_t& request)
    {
        xcb_selection_notify_event_t notify = selectionNotifyFor(request);
        if (request.selection == m_manager && request.target == m_saveTargets) {
            if (keep(request.time))
                notify.property = request.property;
        } else if (request.selection == m_clipboard && request.target == m_utf8) {
            const QByteArray text = kept();
            xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, request.requestor, request.property, m_utf8, 8,
                std::uint32_t(text.size()), text.constData());
            notify.property = request.property;
        } else if (request.selection == m_clipboard && request.target == m_targets) {
            const xcb_atom_t targets[] = { m_targets, m_utf8 };
            xcb_change_property(
                m_conn, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32, 2, targets);
            notify.property = request.property;
        }
        xcb_send_event(m_conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(m_conn);
    }
    // Reads the clipboard's text and takes the clipboard over.
    bool keep(xcb_timestamp_t time)
    {
        xcb_convert_selection(m_conn, m_window, m_clipboard, m_utf8, m_saved, time);
        xcb_flush(m_conn);
        for (;;) {
            Event e(xcb_wait_for_event(m_conn));
            if (!e)
                return false;
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                continue;
            if (reinterpret_cast<const xcb_selection_notify_event_t*>(e.get())->property == XCB_NONE)
                return false;
            break;
        }
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 1, m_window, m_saved, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr));
        if (!reply)
            return false;
        {
            const std::lock_guard lock(m_lock);
            m_text = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                xcb_get_property_value_length(reply.get()));
        }
        xcb_set_selection_owner(m_conn, m_window, m_clipboard, time);
        return true;
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_manager = 0, m_saveTargets = 0, m_clipboard = 0, m_utf8 = 0, m_targets = 0, m_saved = 0;
    int m_stop = -1;
    mutable std::mutex m_lock;
    QByteArray m_text;
    std::thread m_thread;
};

// The client that owns `selection` now, as its window's id.
xcb_window_t ownerOf(Reader& reader, const QByteArray& selection)
{
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        reader.connection(), xcb_get_selection_owner(reader.connection(), reader.atom(selection)), nullptr));
    return owner ? owner->owner : xcb_window_t(XCB_NONE);
}

PasteboardItem textItem(const QString& text)
{
    return { { QStringLiteral("text/plain"), text.toUtf8() } };
}

QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray largeText(qsizetype size)
{
    QByteArray text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    return text;
}

} // namespace

class tst_X11SelectionOwner : public QObject {
    Q_OBJECT
private slots:
    // Whatever a reader asks for, the answer comes while the main thread runs nothing
    // but this test (no event loop between the write and the read): a paste's target
    // never waits for what the program does after the keystroke.
    void answersWhileTheMainThreadIsBusy_data()
    {
        QTest::addColumn<PasteboardItem>("item");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("bytes");
        const QString beyond = QStringLiteral("grüße ✓");
        const QString latin1 = QStringLiteral("grüße");
        QTest::newRow("UTF8_STRING") << textItem(beyond) << QByteArray("UTF8_STRING") << QByteArray("UTF8_STRING")
                                     << beyond.toUtf8();
        QTest::newRow("text/plain") << textItem(beyond) << QByteArray("text/plain") << QByteArray("text/plain")
                                    << beyond.toUtf8();
        QTest::newRow("STRING") << textItem(latin1) << QByteArray("STRING") << QByteArray("STRING")
                                << latin1.toLatin1();
        QTest::newRow("TEXT in Latin-1") << textItem(latin1) << QByteArray("TEXT") << QByteArray("STRING")
                                         << latin1.toLatin1();
        QTest::newRow("TEXT beyond Latin-1")
            << textItem(beyond) << QByteArray("TEXT") << QByteArray("UTF8_STRING") << beyond.toUtf8();
        const QByteArray html = "<p>rich <b>text</b></p>";
        QTest::newRow("restored html") << PasteboardItem { { QStringLiteral("text/html"), html } }
                                       << QByteArray("text/html") << QByteArray("text/html") << html;
        const QByteArray binary("\0\1\2\xff", 4);
        QTest::newRow("restored binary") << PasteboardItem { { QStringLiteral("application/x-quorvik-test"), binary } }
                                         << QByteArray("application/x-quorvik-test")
                                         << QByteArray("application/x-quorvik-test") << binary;
        const QByteArray uris = "file:///tmp/a%20b\r\nfile:///c\r\n";
        const PasteboardItem uriList { { QStringLiteral("text/uri-list"), uris } };
        QTest::newRow("URI list as a browser's URL")
            << uriList << QByteArray("text/x-moz-url") << QByteArray("text/x-moz-url")
            << utf16(QStringLiteral("file:///tmp/a%20b\n"));
        QTest::newRow("URI list as text") << uriList << QByteArray("text/plain") << QByteArray("text/plain") << uris;
    }
    void answersWhileTheMainThreadIsBusy()
    {
        QFETCH(PasteboardItem, item);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, bytes);
        // The paste writes the dictation; a restore puts back a snapshot.
        const bool text = item.size() == 1 && item.first().first == QLatin1String("text/plain");
        QVERIFY(text ? pasteboard.writeString(QString::fromUtf8(item.first().second))
                     : pasteboard.restore(PasteboardSnapshot { item }));
        Reader reader;
        const Reader::Answer answer = reader.read(target);
        QVERIFY2(answer.came, "no answer while the main thread was busy");
        QVERIFY(!answer.refused);
        QCOMPARE(answer.value.type, type);
        QCOMPARE(answer.value.format, 8);
        QCOMPARE(answer.value.bytes, bytes);
    }

    // The list of targets and the claim's time, as a Qt program gives them for the same
    // contents; the time is the server's own (a claim with CurrentTime would say 0).
    void listsWhatItOffersAndWhen_data()
    {
        QTest::addColumn<PasteboardItem>("item");
        QTest::addColumn<QByteArrayList>("listed");
        QTest::addColumn<QByteArrayList>("unlisted");
        const QByteArrayList protocol { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS" };
        QTest::newRow("text") << textItem(QStringLiteral("hi"))
                              << QByteArrayList { "text/plain", "UTF8_STRING", "STRING", "TEXT" } + protocol
                              << QByteArrayList { "text/html" };
        QTest::newRow("html and an image")
            << PasteboardItem { { QStringLiteral("text/html"), "<b>x</b>" }, { QStringLiteral("image/png"), "png" } }
            << QByteArrayList { "text/html", "image/png" } + protocol
            << QByteArrayList { "text/plain", "UTF8_STRING", "STRING" };
    }
    void listsWhatItOffersAndWhen()
    {
        QFETCH(PasteboardItem, item);
        QFETCH(QByteArrayList, listed);
        QFETCH(QByteArrayList, unlisted);
        Reader reader;
        const xcb_timestamp_t before = serverTime(reader);
        QVERIFY(pasteboard.restore(PasteboardSnapshot { item }));
        const xcb_timestamp_t after = serverTime(reader);
        const Reader::Answer targets = reader.read("TARGETS");
        QVERIFY(!targets.refused);
        QCOMPARE(targets.value.type, "ATOM");
        QByteArrayList names;
        for (qsizetype at = 0; at + 4 <= targets.value.bytes.size(); at += 4) {
            xcb_atom_t atom = 0;
            std::memcpy(&atom, targets.value.bytes.constData() + at, 4);
            names << reader.atomName(atom);
        }
        for (const QByteArray& name : listed)
            QVERIFY2(names.contains(name), name.constData());
        for (const QByteArray& name : unlisted)
            QVERIFY2(!names.contains(name), name.constData());
        const Reader::Answer stamp = reader.read("TIMESTAMP");
        QCOMPARE(stamp.value.type, "INTEGER");
        QCOMPARE(stamp.value.bytes.size(), 4);
        xcb_timestamp_t at = 0;
        std::memcpy(&at, stamp.value.bytes.constData(), 4);
        QVERIFY2(std::int32_t(at - before) >= 0 && std::int32_t(after - at) >= 0,
            qPrintable(QStringLiteral("%1 not within %2..%3").arg(at).arg(before).arg(after)));
    }

    // Larger than one request can carry: the text goes in pieces and comes whole.
    void largeTextGoesInPieces()
    {
        const QByteArray text = largeText(3 << 20);
        QVERIFY(pasteboard.writeString(QString::fromLatin1(text)));
        Reader reader;
        const Reader::Answer answer = reader.read("UTF8_STRING");
        QVERIFY(answer.came);
        QVERIFY(answer.inPieces);
        QCOMPARE(answer.value.type, "UTF8_STRING");
        QCOMPARE(answer.value.bytes.size(), text.size());
        QVERIFY(answer.value.bytes == text);
    }

    // A reader that goes away in the middle of the pieces, and one that stops taking
    // them, hold up no one: a third reader gets all of it at once.
    void readerThatGoesOrStallsHoldsUpNoOne()
    {
        const QByteArray text = largeText(2 << 20);
        QVERIFY(pasteboard.writeString(QString::fromLatin1(text)));
        Reader leaving;
        leaving.ask("UTF8_STRING");
        const auto into = leaving.answered();
        QVERIFY(into && *into != XCB_NONE);
        QCOMPARE(leaving.property(*into, true).type, "INCR");
        QVERIFY(leaving.newValue(*into));
        QVERIFY(!leaving.property(*into, true).bytes.isEmpty());
        leaving.disconnect();
        Reader stalling;
        stalling.ask("UTF8_STRING");
        const auto stalled = stalling.answered();
        QVERIFY(stalled && *stalled != XCB_NONE);
        QCOMPARE(stalling.property(*stalled, true).type, "INCR");
        // It never takes the first piece.
        QVERIFY(stalling.newValue(*stalled));
        Reader reader;
        const Reader::Answer answer = reader.read("UTF8_STRING");
        QVERIFY(answer.inPieces);
        QVERIFY(answer.value.bytes == text);
    }

    // MULTIPLE converts each pair on its own; a pair it cannot convert has its property
    // set to None in the list, the others are answered.
    void multipleAnswersEachPair()
    {
        QVERIFY(pasteboard.writeString(QStringLiteral("multi")));
        Reader reader;
        const xcb_atom_t first = reader.atom("QUORVIK_FIRST"), second = reader.atom("QUORVIK_SECOND"),
                         third = reader.atom("QUORVIK_THIRD"), list = reader.atom("QUORVIK_PAIRS");
        const xcb_atom_t pairs[]
            = { reader.atom("UTF8_STRING"), first, reader.atom("image/png"), second, reader.atom("TIMESTAMP"), third };
        xcb_change_property(
            reader.connection(), XCB_PROP_MODE_REPLACE, reader.window(), list, reader.atom("ATOM_PAIR"), 32, 6, pairs);
        reader.ask("MULTIPLE", "QUORVIK_PAIRS");
        QCOMPARE(reader.answered(), std::optional<xcb_atom_t>(list));
        const Reader::Value written = reader.property(list, false);
        QCOMPARE(written.bytes.size(), qsizetype(sizeof pairs));
        xcb_atom_t back[6] = {};
        std::memcpy(back, written.bytes.constData(), sizeof back);
        QCOMPARE(back[1], first);
        QCOMPARE(back[3], xcb_atom_t(XCB_NONE));
        QCOMPARE(back[5], third);
        QCOMPARE(reader.property(first, true).bytes, "multi");
        QCOMPARE(reader.property(second, true).type, QByteArray());
        const Reader::Value stamp = reader.property(third, true);
        QCOMPARE(stamp.type, "INTEGER");
        QCOMPARE(stamp.bytes.size(), 4);
    }

    // What a reader sends is outside input: a request we cannot answer soundly is
    // refused (the answer names no property), never guessed at.
    void refusesWhatItCannotAnswer_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("a format not held") << QByteArray("image/png");
        QTest::newRow("a request older than the claim") << QByteArray("older");
        QTest::newRow("MULTIPLE without a property") << QByteArray("multiple without property");
        QTest::newRow("MULTIPLE with no list") << QByteArray("multiple without list");
        QTest::newRow("MULTIPLE with an odd list") << QByteArray("multiple odd");
        QTest::newRow("MULTIPLE with a list of bytes") << QByteArray("multiple bytes");
    }
    void refusesWhatItCannotAnswer()
    {
        QFETCH(QByteArray, request);
        QVERIFY(pasteboard.writeString(QStringLiteral("held")));
        Reader reader;
        const xcb_atom_t list = reader.atom("QUORVIK_PAIRS");
        xcb_delete_property(reader.connection(), reader.window(), list);
        if (request == "image/png") {
            reader.ask("image/png");
        } else if (request == "older") {
            const Reader::Answer stamp = reader.read("TIMESTAMP");
            xcb_timestamp_t at = 0;
            std::memcpy(&at, stamp.value.bytes.constData(), std::min<qsizetype>(4, stamp.value.bytes.size()));
            QVERIFY(at != 0);
            reader.ask("UTF8_STRING", "QUORVIK_READ", at - 1);
        } else if (request == "multiple without property") {
            reader.ask("MULTIPLE", QByteArray());
        } else if (request == "multiple without list") {
            reader.ask("MULTIPLE", "QUORVIK_PAIRS");
        } else {
            const bool odd = request == "multiple odd";
            const xcb_atom_t pairs[]
                = { reader.atom("UTF8_STRING"), reader.atom("QUORVIK_FIRST"), reader.atom("TIMESTAMP") };
            xcb_change_property(reader.connection(), XCB_PROP_MODE_REPLACE, reader.window(), list,
                odd ? reader.atom("ATOM_PAIR") : xcb_atom_t(XCB_ATOM_STRING), odd ? 32 : 8, odd ? 3 : 8, pairs);
            reader.ask("MULTIPLE", "QUORVIK_PAIRS");
        }
        QCOMPARE(reader.answered(), std::optional<xcb_atom_t>(XCB_NONE));
        // The owner goes on answering.
        QCOMPARE(reader.read("UTF8_STRING").value.bytes, "held");
    }

    // An old reader names no property: the target's name is its property.
    void oldReaderGetsTheTargetAsProperty()
    {
        QVERIFY(pasteboard.writeString(QStringLiteral("old")));
        Reader reader;
        const xcb_atom_t utf8 = reader.atom("UTF8_STRING");
        reader.ask("UTF8_STRING", QByteArray());
        QCOMPARE(reader.answered(), std::optional<xcb_atom_t>(utf8));
        QCOMPARE(reader.property(utf8, true).bytes, "old");
    }

    // Another program copies: our owner lets go of what it held, and answers a request
    // still addressed to it with a refusal. The primary selection, ours too, is kept.
    void anotherProgramsCopyEndsOurs()
    {
        QVERIFY(pasteboard.writeString(QStringLiteral("ours")));
        QVERIFY(pasteboard.writePrimarySelection(QStringLiteral("primary")));
        Reader reader;
        const xcb_window_t ours = ownerOf(reader, "CLIPBOARD");
        QVERIFY(ours != XCB_NONE);
        QCOMPARE(ownerOf(reader, "PRIMARY"), ours);
        Reader other;
        xcb_set_selection_owner(other.connection(), other.window(), other.atom("CLIPBOARD"), XCB_CURRENT_TIME);
        QCOMPARE(ownerOf(other, "CLIPBOARD"), other.window());
        // Such a request reaches the window the reader believes the owner.
        xcb_selection_request_event_t request {};
        request.response_type = XCB_SELECTION_REQUEST;
        request.time = XCB_CURRENT_TIME;
        request.owner = ours;
        request.requestor = reader.window();
        request.selection = reader.atom("CLIPBOARD");
        request.target = reader.atom("UTF8_STRING");
        request.property = reader.atom("QUORVIK_READ");
        xcb_send_event(reader.connection(), 0, ours, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request));
        xcb_flush(reader.connection());
        QCOMPARE(reader.answered(), std::optional<xcb_atom_t>(XCB_NONE));
        reader.ask("UTF8_STRING", "QUORVIK_READ", XCB_CURRENT_TIME, "PRIMARY");
        QVERIFY(reader.answer().value.bytes == "primary");
    }

    // At its end, owning the clipboard, the program hands it to the clipboard manager:
    // the last dictation stays on the clipboard after it quits.
    void clipboardManagerKeepsItAtTheEnd()
    {
        const ManagerStandIn manager;
        {
            X11Pasteboard ending;
            QVERIFY(ending.writeString(QStringLiteral("last words")));
        }
        QCOMPARE(manager.kept(), "last words");
        QCOMPARE(test::clipboardFromOutside(qgetenv("DISPLAY")), "last words");
    }

private:
    // The server's time now, as a property change on the reader's window tells it.
    static xcb_timestamp_t serverTime(Reader& reader)
    {
        const xcb_atom_t atom = reader.atom("QUORVIK_TIME");
        xcb_change_property(
            reader.connection(), XCB_PROP_MODE_APPEND, reader.window(), atom, XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(reader.connection());
        const Event e = reader.next(XCB_PROPERTY_NOTIFY, [&](const xcb_generic_event_t* e) {
            return reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom == atom;
        });
        return e ? reinterpret_cast<const xcb_property_notify_event_t*>(e.get())->time : 0;
    }

    X11Pasteboard pasteboard;
};

QUORVIK_TEST_MAIN(tst_X11SelectionOwner)

} // namespace X11SelectionOwnerTests

#include "tst_X11SelectionOwner.moc"

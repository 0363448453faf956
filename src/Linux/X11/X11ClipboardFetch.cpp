/*
 * Copies what the CLIPBOARD owner offers into a snapshot of at most one item, through blocking
 * exchanges over a private connection. fetch asks for the owner's TARGETS, groups them under Qt's
 * format names and calls convert once for each format. convert sends a request and sleeps in
 * waitFor, which hands incoming events to take; take sets the m_answered and m_newValue flags that
 * end the wait. Answers all come through one property of one hidden window, so only one conversion
 * can be under way. interrupt sets a flag that is not cleared again, so later fetches give nothing
 * either.
 */
#include "Linux/X11/X11ClipboardFetch.h"

#include "Linux/X11/XcbHandles.h"

#include <QString>
#include <QUrl>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace quorvik {

namespace {

// Targets that are no data of the owner's: the protocol's own, those that make the
// owner act, and server resources.
bool isNoData(const QByteArray& name)
{
    static const QByteArray skipped[] = { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
        "INSERT_SELECTION", "INSERT_PROPERTY", "PIXMAP", "BITMAP", "DRAWABLE", "COLORMAP", "WINDOW",
        // Qt's decoded form of an image, which has no bytes of its own.
        "application/x-qt-image" };
    for (const QByteArray& s : skipped) {
        if (name == s)
            return true;
    }
    return false;
}

// UTF-16 in the host's order, as browsers give a URL; any other bytes as they are.
QString decodeMozUrl(const QByteArray& bytes)
{
    // An ASCII character in little-endian UTF-16 has a zero second byte: "h" is 68 00, while UTF-8
    // text starting "ht" has 74 there. An odd last byte is dropped by the division.
    if (bytes.size() > 1 && bytes.at(1) == 0)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    return QString::fromUtf8(bytes);
}

} // namespace

X11ClipboardFetch::X11ClipboardFetch(const QByteArray& displayName)
{
    m_c = connectToDisplay(displayName);
    if (!m_c)
        return;
    // Non-blocking, so that interrupt cannot hang in its write, whichever thread calls it.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The owner's pieces of a large answer are announced by property changes.
    m_window = createHiddenWindow(m_c, XCB_EVENT_MASK_PROPERTY_CHANGE);
    m_clipboard = internAtom(m_c, "CLIPBOARD");
    m_targets = internAtom(m_c, "TARGETS");
    m_incr = internAtom(m_c, "INCR");
    m_utf8 = internAtom(m_c, "UTF8_STRING");
    m_text = internAtom(m_c, "TEXT");
    m_property = internAtom(m_c, "QUORVIK_CLIPBOARD_FETCH");
}

X11ClipboardFetch::~X11ClipboardFetch()
{
    if (m_c)
        xcb_disconnect(m_c);
    if (m_wake >= 0)
        ::close(m_wake);
}

void X11ClipboardFetch::interrupt()
{
    // The flag comes before the write, so a poll woken by the eventfd finds it set. The eventfd is
    // never read and stays readable, so an interrupt that lands between waitFor's check and its
    // poll still ends that poll at once.
    m_interrupted = true;
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }
}

QByteArray X11ClipboardFetch::atomName(xcb_atom_t atom)
{
    if (const auto known = m_names.find(atom); known != m_names.end())
        return known->second;
    std::unique_ptr<xcb_get_atom_name_reply_t, FreeDeleter> reply(
        xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, atom), nullptr));
    QByteArray name;
    if (reply)
        name = QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
    // A failed lookup is remembered too, as an empty name, which fetch skips.
    m_names.emplace(atom, name);
    return name;
}

void X11ClipboardFetch::take(xcb_generic_event_t* e)
{
    const std::uint8_t type = e->response_type & 0x7f;
    if (type == XCB_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
        // The target must match as well, so that an answer to some other request does not end the
        // present wait.
        if (notify->requestor == m_window && notify->selection == m_clipboard && notify->target == m_asked) {
            m_answered = true;
            m_answerProperty = notify->property;
        }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        // Our own deletes of the property raise the same event with another state; counting those
        // would announce pieces that have not come.
        if (notify->window == m_window && notify->atom == m_property && notify->state == XCB_PROPERTY_NEW_VALUE)
            m_newValue = true;
    }
    std::free(e);
}

template <typename Done> bool X11ClipboardFetch::waitFor(Done done, std::chrono::milliseconds atMost)
{
    // One deadline for the whole wait: unrelated events wake the loop but do not extend it.
    const auto until = std::chrono::steady_clock::now() + atMost;
    pollfd fds[2] = { { xcb_get_file_descriptor(m_c), POLLIN, 0 }, { m_wake, POLLIN, 0 } };
    for (;;) {
        // Events that xcb read from the socket along with a reply would not wake poll, so its
        // queue is emptied before each sleep. Testing done() before the time also lets an answer
        // that is already here win over a limit just passed.
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c))
            take(e);
        if (done())
            return true;
        // Rounded up: 0.4 ms left becomes 1, where truncation would give 0 and end the wait early.
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0 || m_interrupted || xcb_connection_has_error(m_c))
            return false;
        ::poll(fds, 2, int(left));
    }
}

XcbReply<xcb_get_property_reply_t> X11ClipboardFetch::takeProperty()
{
    // The length counts 4-byte units, so this asks for just under 2 GiB, the whole value in one
    // read. The server deletes the property only when nothing of it is left unread.
    return XcbReply<xcb_get_property_reply_t>(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff), nullptr));
}

X11ClipboardFetch::Answer X11ClipboardFetch::convert(
    xcb_atom_t target, std::chrono::milliseconds answerLimit, QByteArray& bytes)
{
    // The request's state must be reset before the request goes out, or waitFor would accept the
    // previous answer. `silent` covers an interrupt and a broken connection as well as an owner
    // that takes too long.
    bytes.clear();
    m_asked = target;
    m_answered = false;
    m_answerProperty = XCB_NONE;
    xcb_delete_property(m_c, m_window, m_property);
    xcb_convert_selection(m_c, m_window, m_clipboard, target, m_property, XCB_CURRENT_TIME);
    // waitFor only reads, so a request still in xcb's buffer would never be answered.
    xcb_flush(m_c);
    if (!waitFor([this] { return m_answered; }, answerLimit))
        return Answer::silent;
    if (m_answerProperty == XCB_NONE)
        return Answer::refused;
    // Reading with delete: for a large answer that asks the owner for its first piece.
    m_newValue = false;
    // The owner's write of the INCR marker has itself raised a new-value event, hence the cleared
    // flag: the loop below would otherwise read before the first piece was there, and the length 0
    // of a missing property looks like the end of the data.
    const auto reply = takeProperty();
    if (!reply)
        return Answer::refused;
    if (reply->type != m_incr) {
        bytes = QByteArray(
            static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
        return Answer::data;
    }
    // Piece by piece, each announced by a new value and taken with delete, until an
    // empty one.
    for (;;) {
        // Each piece gets the full limit anew, so a large transfer may take far longer than
        // answerLimit in all.
        if (!waitFor([this] { return m_newValue; }, answerLimit))
            return Answer::silent;
        // Cleared before the read, because the delete that comes with it prompts the owner to
        // write the next piece.
        m_newValue = false;
        const auto piece = takeProperty();
        if (!piece)
            return Answer::silent;
        const int length = xcb_get_property_value_length(piece.get());
        if (length == 0)
            return Answer::data;
        bytes.append(static_cast<const char*>(xcb_get_property_value(piece.get())), length);
    }
}

std::optional<PasteboardSnapshot> X11ClipboardFetch::fetch(std::chrono::milliseconds answerLimit)
{
    // No value means that the contents could not be learned; the empty snapshots below mean that
    // there is nothing to take.
    if (!m_c || m_interrupted)
        return std::nullopt;
    std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
        xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return PasteboardSnapshot {};
    QByteArray listed;
    switch (convert(m_targets, answerLimit, listed)) {
    case Answer::silent:
        return std::nullopt;
    case Answer::refused:
        return PasteboardSnapshot {};
    case Answer::data:
        break;
    }
    // An incomplete atom at the end is dropped: 22 bytes give five atoms.
    std::vector<xcb_atom_t> targets(size_t(listed.size()) / sizeof(xcb_atom_t));
    std::memcpy(targets.data(), listed.constData(), targets.size() * sizeof(xcb_atom_t));
    // The names first, in one go: each is a round trip otherwise.
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (const xcb_atom_t atom : targets) {
        if (!m_names.count(atom))
            cookies.push_back(xcb_get_atom_name(m_c, atom));
    }
    size_t next = 0;
    for (const xcb_atom_t atom : targets) {
        if (m_names.count(atom))
            continue;
        std::unique_ptr<xcb_get_atom_name_reply_t, FreeDeleter> reply(
            xcb_get_atom_name_reply(m_c, cookies[next++], nullptr));
        m_names.emplace(atom,
            reply ? QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                  : QByteArray());
    }

    // Qt's name of each target, in the order the owner lists them, and the one target
    // Qt would read for that name.
    struct Format {
        QString name;
        std::vector<xcb_atom_t> offered;
    };
    std::vector<Format> formats;
    for (const xcb_atom_t atom : targets) {
        const QByteArray raw = atomName(atom);
        if (raw.isEmpty() || isNoData(raw))
            continue;
        QString name = QString::fromLatin1(raw);
        if (atom == XCB_ATOM_STRING || atom == m_utf8 || atom == m_text)
            name = QStringLiteral("text/plain");
        else if (raw == "text/x-moz-url")
            name = QStringLiteral("text/uri-list");
        // Formats keep the order of their first target. UTF8_STRING, text/html, STRING becomes
        // text/plain with two targets, then text/html with one.
        auto known = std::find_if(formats.begin(), formats.end(), [&](const Format& f) { return f.name == name; });
        if (known == formats.end())
            formats.push_back({ name, { atom } });
        else
            known->offered.push_back(atom);
    }
    auto offers = [](const Format& f, xcb_atom_t atom) {
        return std::find(f.offered.begin(), f.offered.end(), atom) != f.offered.end();
    };

    PasteboardItem item;
    for (const Format& format : formats) {
        // Qt's choice for plain text: UTF-8 first, then Latin-1, then the MIME name.
        xcb_atom_t chosen = format.offered.front();
        if (format.name == QLatin1String("text/plain")) {
            for (const xcb_atom_t preferred : { m_utf8, xcb_atom_t(XCB_ATOM_STRING), m_text }) {
                if (offers(format, preferred)) {
                    chosen = preferred;
                    break;
                }
            }
        } else if (format.name == QLatin1String("text/uri-list")) {
            // A real text/uri-list wins over text/x-moz-url, which shares the name but holds one
            // address and a title.
            for (const xcb_atom_t atom : format.offered) {
                if (atomName(atom) == "text/uri-list")
                    chosen = atom;
            }
        }
        QByteArray bytes;
        const Answer answer = convert(chosen, answerLimit, bytes);
        // One unanswered format discards those already collected, so a partial snapshot is never
        // returned; a refused or empty one costs only itself.
        if (answer == Answer::silent)
            return std::nullopt;
        if (answer == Answer::refused || bytes.isEmpty())
            continue;
        // These bytes are taken as Latin-1, while the format is stored as UTF-8: the byte E9
        // becomes C3 A9.
        if (chosen == XCB_ATOM_STRING || chosen == m_text)
            bytes = QString::fromLatin1(bytes).toUtf8();
        else if (atomName(chosen) == "text/x-moz-url")
            bytes = QUrl(decodeMozUrl(bytes).section(u'\n', 0, 0).trimmed()).toEncoded();
        item.append({ format.name, std::move(bytes) });
    }
    // Removes what the last answer may have left. No request follows that would send the delete,
    // so it needs its own flush.
    xcb_delete_property(m_c, m_window, m_property);
    xcb_flush(m_c);
    if (item.isEmpty())
        return PasteboardSnapshot {};
    return PasteboardSnapshot { item };
}

} // namespace quorvik

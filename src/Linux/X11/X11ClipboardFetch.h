#pragma once

#include "Linux/X11/XcbHandles.h"
#include "Paste/Pasteboard.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <unordered_map>

namespace quorvik {

// Fetches every format another program's CLIPBOARD offers, on an X connection of its
// own, named and encoded as Qt reads them (STRING, TEXT and UTF8_STRING are
// "text/plain" in UTF-8), so that Qt offers the same formats again on a restore. Large
// data comes in pieces (the INCR protocol). Each of the owner's answers may take at
// most `answerLimit`; an owner that lets one wait longer has stopped answering: the
// fetch then gives none. A format the owner refuses is left out; so are the selection
// protocol's own targets, the targets whose request would make the owner act (DELETE,
// INSERT_SELECTION, INSERT_PROPERTY) and those naming server resources (a pixmap's id
// is nothing to give back).
//
// It blocks its caller: run it on a thread of its own, one fetch at a time. `interrupt`
// ends the fetch under way at once, from any thread.
class X11ClipboardFetch {
public:
    // `displayName` empty means $DISPLAY.
    explicit X11ClipboardFetch(const QByteArray& displayName);
    ~X11ClipboardFetch();
    X11ClipboardFetch(const X11ClipboardFetch&) = delete;
    X11ClipboardFetch& operator=(const X11ClipboardFetch&) = delete;

    bool isConnected() const { return m_c != nullptr; }
    // An empty snapshot when nobody owns the clipboard.
    std::optional<PasteboardSnapshot> fetch(std::chrono::milliseconds answerLimit);
    void interrupt();

private:
    enum class Answer { data, refused, silent };
    // Asks the owner for `target` and reads the answer into `bytes`.
    Answer convert(xcb_atom_t target, std::chrono::milliseconds answerLimit, QByteArray& bytes);
    // Takes in the connection's events until `done` says so, for at most `atMost`;
    // false when that ran out.
    template <typename Done> bool waitFor(Done done, std::chrono::milliseconds atMost);
    // Reads and deletes the property the answers come in.
    XcbReply<xcb_get_property_reply_t> takeProperty();
    void take(xcb_generic_event_t* event);
    QByteArray atomName(xcb_atom_t atom);

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    int m_wake = -1; // an eventfd: written to interrupt the fetch
    std::atomic<bool> m_interrupted = false;
    xcb_atom_t m_clipboard = 0, m_targets = 0, m_incr = 0, m_property = 0, m_utf8 = 0, m_text = 0;
    std::unordered_map<xcb_atom_t, QByteArray> m_names;
    // The state of the request under way.
    xcb_atom_t m_asked = 0;
    bool m_answered = false;
    xcb_atom_t m_answerProperty = 0;
    bool m_newValue = false;
};

} // namespace quorvik

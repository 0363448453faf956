#pragma once

#include <QByteArray>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quorvik {

// What xcb hands over (replies, events) is malloc'd and freed by the receiver.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// A connection of its own to `displayName` ($DISPLAY when empty); none when the display
// could not be reached.
inline xcb_connection_t* connectToDisplay(const QByteArray& displayName)
{
    xcb_connection_t* c = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    return c;
}

// The atom of that name, made when missing; none when the server did not answer.
inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// An unmapped window of our own, for the selection protocol's properties and events;
// `events` is the event mask on it.
inline xcb_window_t createHiddenWindow(xcb_connection_t* c, std::uint32_t events = 0)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, events ? std::uint32_t(XCB_CW_EVENT_MASK) : 0u, events ? &events : nullptr);
    return window;
}

// The answer to a selection request, a refusal until its property is set.
inline xcb_selection_notify_event_t selectionNotifyFor(const xcb_selection_request_event_t& request)
{
    xcb_selection_notify_event_t notify {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_NONE;
    return notify;
}

// Releases xkbcommon's objects.
struct XkbDeleter {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
};

} // namespace quorvik

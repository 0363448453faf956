/*
 * Mirrors the window named by the root's _NET_ACTIVE_WINDOW into m_active over a private xcb
 * connection. The constructor selects the root's property events, reads the first state and leaves
 * the rest to a socket notifier, which calls readEvents when the descriptor turns readable.
 * readEvents folds the queued events into flags, lets readActiveWindow or readGeometryAndState
 * fetch what the flags name, and signals once if m_active ended up different. A broken connection
 * leads to stopWatching, after which m_connection is null and m_active keeps its last value.
 */
#include "Linux/X11/X11ActiveWindowWatch.h"

#include "Linux/X11/XcbHandles.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstring>

namespace quorvik {

namespace {
// Structure events cover configure, reparent and destroy; property events are needed for
// _NET_WM_STATE.
constexpr quint32 activeWindowEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
}

X11ActiveWindowWatch::X11ActiveWindowWatch(QByteArray displayName, QObject* parent)
    : QObject(parent)
{
    m_connection = connectToDisplay(displayName);
    if (!m_connection)
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_activeWindowAtom = intern("_NET_ACTIVE_WINDOW");
    m_stateAtom = intern("_NET_WM_STATE");
    m_fullScreenAtom = intern("_NET_WM_STATE_FULLSCREEN");
    const quint32 rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The events must be selected before readActiveWindow runs below, or a change between the read
    // and the selection would go unnoticed.
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &rootEvents);
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11ActiveWindowWatch::readEvents);
    readActiveWindow();
    // The replies above may have brought events along, which the socket no longer shows.
    readEvents();
}

X11ActiveWindowWatch::~X11ActiveWindowWatch()
{
    // The notifier has to go first, because xcb_disconnect closes the descriptor it watches.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11ActiveWindowWatch::isWatching() const
{
    return m_connection != nullptr;
}

xcb_atom_t X11ActiveWindowWatch::intern(const char* name) const
{
    // The 0 asks the server to create the atom if nobody has used the name yet, so the comparison
    // with later events works even when the window manager starts after this.
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void X11ActiveWindowWatch::readEvents()
{
    if (!m_connection)
        return;
    // Compared with m_active at the end, so several passes give at most one signal, and a switch
    // from A to B and back to A within one call gives none.
    const Window before = m_active;
    // Each pass takes every event at hand, then asks once for what they changed; the
    // replies can bring further events, which the next pass takes.
    for (;;) {
        bool activeChanged = false;
        bool moved = false;
        bool stateChanged = false;
        // Draining the queue before asking merges bursts: fifty configure events from a drag cost
        // one geometry query.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The top bit marks an event sent by another client. A window manager's synthetic
            // configure event arrives as 150 (0x80 + 22) and the mask turns it back into 22,
            // XCB_CONFIGURE_NOTIFY.
            switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (change->window == m_root && change->atom == m_activeWindowAtom)
                    activeChanged = true;
                else if (change->window == m_active.id && change->atom == m_stateAtom)
                    stateChanged = true;
                break;
            }
            case XCB_CONFIGURE_NOTIFY:
                // The position inside the event is not used, since a real configure event gives it
                // relative to the parent; it only prompts a new query in root coordinates.
                if (reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == m_active.id)
                    moved = true;
                break;
            case XCB_REPARENT_NOTIFY:
                if (reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == m_active.id)
                    moved = true;
                break;
            case XCB_DESTROY_NOTIFY:
                // The window manager names the next active window, or none, soon after.
                if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == m_active.id)
                    activeChanged = true;
                break;
            default:
                // Errors (a window gone before its events were deselected) and the rest.
                break;
            }
            std::free(event);
        }
        // xcb_poll_for_event returns null for an empty queue and for a broken connection alike, so
        // the two are told apart here.
        if (xcb_connection_has_error(m_connection)) {
            // Told as a change: whoever relied on the events goes back to asking.
            stopWatching();
            emit activeWindowChanged();
            return;
        }
        if (!activeChanged && !moved && !stateChanged)
            break;
        // If readActiveWindow changes the id, the other two flags were about the former window and
        // are dropped.
        const xcb_window_t followed = m_active.id;
        if (activeChanged)
            readActiveWindow();
        // A newly followed window has just been read whole.
        if (m_active.id == followed && (moved || stateChanged))
            readGeometryAndState(moved, stateChanged);
    }
    if (m_active != before)
        emit activeWindowChanged();
}

void X11ActiveWindowWatch::readActiveWindow()
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    xcb_window_t window = XCB_WINDOW_NONE;
    // A missing property has format 0, and one of another type comes back without a value; both
    // leave XCB_WINDOW_NONE, which follow takes as "no active window".
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= int(sizeof(xcb_window_t)))
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    if (window != m_active.id)
        follow(window);
}

void X11ActiveWindowWatch::follow(xcb_window_t window)
{
    // The former window may already be destroyed. The request is unchecked, so its error turns up
    // in readEvents as an event of type 0 and falls into the default case.
    if (m_active.id != XCB_WINDOW_NONE) {
        const quint32 none = 0;
        xcb_change_window_attributes(m_connection, m_active.id, XCB_CW_EVENT_MASK, &none);
    }
    // Geometry and state are cleared along with the id, so that nothing of the former window shows
    // under the new one if a read fails.
    m_active = Window { window, {}, false };
    if (window == XCB_WINDOW_NONE)
        return;
    // Selected before the first read, so no change falls between the two.
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &activeWindowEvents);
    readGeometryAndState(true, true);
}

void X11ActiveWindowWatch::readGeometryAndState(bool geometry, bool state)
{
    // The requests go out together and the replies are collected afterwards, so a full read waits
    // for one round trip instead of three. Each cookie is valid only under its flag, so both
    // halves must test the same flags.
    const xcb_window_t window = m_active.id;
    xcb_get_geometry_cookie_t geometryCookie {};
    xcb_translate_coordinates_cookie_t originCookie {};
    xcb_get_property_cookie_t stateCookie {};
    if (geometry) {
        geometryCookie = xcb_get_geometry(m_connection, window);
        // xcb_get_geometry gives a position relative to the parent, often a window manager's
        // frame. A window at (4, 28) in a borderless frame at (100, 50) needs this translation of
        // its corner to come out at (104, 78).
        originCookie = xcb_translate_coordinates(m_connection, window, m_root, 0, 0);
    }
    if (state)
        stateCookie = xcb_get_property(m_connection, 0, window, m_stateAtom, XCB_ATOM_ATOM, 0, 64);
    if (geometry) {
        XcbReply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(m_connection, originCookie, nullptr));
        m_active.geometry = size && origin ? QRect(origin->dst_x, origin->dst_y, size->width, size->height) : QRect();
    }
    if (state) {
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, stateCookie, nullptr));
        bool fullScreen = false;
        if (reply && reply->format == 32) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
            // The length is in bytes: 8 bytes are two atoms.
            const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
            fullScreen = std::find(values, values + count, m_fullScreenAtom) != values + count;
        }
        m_active.fullScreen = fullScreen;
    }
}

void X11ActiveWindowWatch::stopWatching()
{
    // Called from the notifier's own signal: it goes once that has returned.
    m_notifier->setEnabled(false);
    m_notifier.release()->deleteLater();
    xcb_disconnect(m_connection);
    // Null makes isWatching false, and keeps the destructor and any later readEvents off the freed
    // connection.
    m_connection = nullptr;
}

} // namespace quorvik

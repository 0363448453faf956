#pragma once

#include <QByteArray>
#include <QObject>
#include <QRect>

#include <xcb/xcb.h>

#include <memory>

class QSocketNotifier;

namespace quorvik {

// The desktop's active window, where it stands and whether it is full screen, kept up
// to date from the X server's events instead of asked for: the root's
// _NET_ACTIVE_WINDOW, the active window's configure events (a move by the window
// manager comes as the synthetic one the window manager owes its clients) and its
// _NET_WM_STATE. Requests go out only when one of those changed, on a connection of its
// own read on the main thread whenever the server has something for it, so nothing
// runs while nothing changes. The connection's event masks are its own: selecting
// events on another client's window (or on one of ours) changes nobody else's.
class X11ActiveWindowWatch : public QObject {
    Q_OBJECT
public:
    struct Window {
        xcb_window_t id = XCB_WINDOW_NONE;
        QRect geometry; // root coordinates; empty while unknown
        bool fullScreen = false;
        bool operator==(const Window&) const = default;
    };

    // `displayName` empty means $DISPLAY.
    explicit X11ActiveWindowWatch(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11ActiveWindowWatch() override;

    // False when the server could not be reached or the connection broke: the window
    // then stays as it was last seen.
    bool isWatching() const;
    const Window& activeWindow() const { return m_active; }

signals:
    // After each change of activeWindow().
    void activeWindowChanged();

private:
    xcb_atom_t intern(const char* name) const;
    void readEvents();
    // Reads the root's _NET_ACTIVE_WINDOW and follows the window it names.
    void readActiveWindow();
    void follow(xcb_window_t window);
    void readGeometryAndState(bool geometry, bool state);
    void stopWatching();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_activeWindowAtom = XCB_ATOM_NONE;
    xcb_atom_t m_stateAtom = XCB_ATOM_NONE;
    xcb_atom_t m_fullScreenAtom = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Window m_active;
};

} // namespace quorvik

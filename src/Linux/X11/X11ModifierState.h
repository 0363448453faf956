#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

namespace quorvik {

// The modifier keys held on the X display now, read from the server on demand (one
// round trip), on a connection of its own.
class X11ModifierState {
public:
    // `displayName` empty means $DISPLAY.
    explicit X11ModifierState(QByteArray displayName = {});
    ~X11ModifierState();
    X11ModifierState(const X11ModifierState&) = delete;
    X11ModifierState& operator=(const X11ModifierState&) = delete;

    // Whether Shift, Control, Alt or Super is held. Caps Lock, Num Lock and the fn
    // stand-in (Right Control) do not count. False when the display can't be reached.
    bool modifiersHeld();

private:
    bool connect();

    const QByteArray m_displayName;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

} // namespace quorvik

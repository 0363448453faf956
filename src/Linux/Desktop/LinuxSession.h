#pragma once

#include <QString>

namespace quorvik::LinuxSession {

// "x11", "wayland" or "tty", from the session's environment.
QString sessionType();
// Whether the session is a Wayland one ($XDG_SESSION_TYPE says so, or $WAYLAND_DISPLAY
// is set without a session type saying otherwise): there X11's grabs and synthetic keys
// reach only the programs that run through XWayland.
bool isWayland();
// Whether an X server is reachable through $DISPLAY (the global keys need one).
bool hasX11Display();

} // namespace quorvik::LinuxSession

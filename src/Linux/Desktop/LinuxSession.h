#pragma once

#include <QString>

namespace quorvik::LinuxSession {

// "x11", "wayland" or "tty", from the session's environment.
QString sessionType();
// Whether an X server is reachable through $DISPLAY (the global keys need one).
bool hasX11Display();

} // namespace quorvik::LinuxSession

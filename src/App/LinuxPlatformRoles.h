#pragma once

#include "App/ServiceContainer.h"

namespace quorvik {

// The program's real desktop: X11 keys and clipboard, PulseAudio, the Secret Service,
// XDG autostart, the update feed and the desktop's URL handlers.
PlatformRoles makeLinuxPlatformRoles();

} // namespace quorvik

#pragma once

#include "App/ServiceContainer.h"

namespace quorvik {

// The program's real desktop: X11 keys and clipboard (on a Wayland session the
// compositor's clipboard and keyboard, the accessibility bus's frontmost application),
// PulseAudio, the Secret Service, XDG autostart, the update feed and the desktop's URL
// handlers. Chosen once, here.
PlatformRoles makeLinuxPlatformRoles();

// The indicator's and the Bluetooth-microphone notice's panels as X11 windows, with
// the hosting of their views; `makeLinuxPlatformRoles` adds them when X11 runs.
void addX11IndicatorPanels(PlatformRoles& roles);

} // namespace quorvik

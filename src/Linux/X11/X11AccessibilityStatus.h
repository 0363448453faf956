#pragma once

#include "Shell/PermissionStatus.h"

#include <QByteArray>

namespace quorvik::X11AccessibilityStatus {

// Granted when the display (the session's $DISPLAY when none is named) is an X server
// with the XTest extension (synthetic keystrokes) and XInput 2 (raw key events for the
// key listeners); denied otherwise, Wayland without Xwayland and a missing server
// included. Never unknown.
PermissionStatus current(const QByteArray& display = {});

} // namespace quorvik::X11AccessibilityStatus

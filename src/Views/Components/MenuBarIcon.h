#pragma once

#include <QIcon>

namespace quorvik {

// "MenuBarIcon": the tray icon, drawn at 18 x 18 (and twice that for high-density
// screens) in the program's own microphone-and-wave design.
namespace MenuBarIcon {
inline constexpr int size = 18;
QIcon icon();
} // namespace MenuBarIcon

} // namespace quorvik

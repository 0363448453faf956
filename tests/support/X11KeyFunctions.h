#pragma once

#include "Linux/X11/X11KeyTable.h"

#include <cstdint>
#include <optional>

namespace quorvik::test {

// What the program hands the window for its key events: Qt's native scan code of an X
// key event is its X keycode.
inline std::optional<std::uint16_t> x11KeyCode(quint32 scan)
{
    return scan > 0xFF ? std::nullopt : X11KeyTable::keyCode(static_cast<std::uint8_t>(scan));
}

inline std::uint64_t x11ModifierFlags(quint32 scan)
{
    return scan > 0xFF ? 0 : X11KeyTable::modifierFlags(static_cast<std::uint8_t>(scan));
}

} // namespace quorvik::test

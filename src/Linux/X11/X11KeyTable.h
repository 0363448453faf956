#pragma once

#include <cstdint>
#include <optional>

namespace quorvik::X11KeyTable {

// The one translation between the program's key codes and modifier masks and the
// X server's physical keys (evdev keycodes, as every current X server uses).
//
// Modifiers: Command = Super, Option = Alt, Control = Ctrl, Shift = Shift. X never
// sees the fn key; Right Control stands in for it, so on X the Control modifier is
// the left Control key alone.

// The X keycode of a key; nothing for a code with no physical key here.
std::optional<std::uint8_t> xKeycode(std::uint16_t keyCode);
// The program's key code of an X keycode; nothing for a key it has no code for.
std::optional<std::uint16_t> keyCode(std::uint8_t xKeycode);

// The key event flags (device-independent bit and device bit) a held modifier key
// sets; 0 for a key that is not a modifier.
std::uint64_t modifierFlags(std::uint8_t xKeycode);

// X modifier state bits (Shift, Control, Mod1 = Alt, Mod4 = Super) for a binding
// mask; the fn flag gives Control, which its stand-in sets.
std::uint16_t xModifierMask(std::uint32_t bindingModifiers);

inline constexpr std::uint8_t fnStandInKeycode = 105; // Right Control
inline constexpr std::uint8_t leftControlKeycode = 37;

// Caps Lock and Num Lock (XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2): a grab or a key filter
// treats a key alike whatever state they are in.
inline constexpr std::uint16_t lockMask = 0x0002;
inline constexpr std::uint16_t numLockMask = 0x0010;

} // namespace quorvik::X11KeyTable

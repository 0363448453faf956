/*
 * Translates keys and modifiers for the rest of the X11 code without keeping any state. Key codes
 * go both ways through a linear scan of one constant table, so the two directions cannot disagree.
 * Modifiers have two separate routes: a held physical key becomes event flags, and a binding's
 * mask becomes X state bits. The event tap uses the second route to place its grabs and the first
 * to describe the events it receives.
 */
#include "Linux/X11/X11KeyTable.h"

#include "Hotkeys/HotkeyBinding.h"
#include "Hotkeys/KeyEventTap.h"

#include <array>

namespace quorvik::X11KeyTable {

namespace {

// Each program code and each X keycode stands in the table once, so the first match is the only
// one in either direction. A duplicate added on one side would make the later entry unreachable
// from that side.
struct Entry {
    std::uint16_t keyCode;
    std::uint8_t xKeycode;
};

// Program key code (ANSI positions) to X keycode (Linux evdev code + 8).
constexpr Entry entries[] = {
    { 0, 38 },
    { 1, 39 },
    { 2, 40 },
    { 3, 41 },
    { 4, 43 },
    { 5, 42 },
    { 6, 52 },
    { 7, 53 },
    { 8, 54 },
    { 9, 55 },
    { 10, 94 },
    { 11, 56 },
    { 12, 24 },
    { 13, 25 },
    { 14, 26 },
    { 15, 27 },
    { 16, 29 },
    { 17, 28 },
    { 18, 10 },
    { 19, 11 },
    { 20, 12 },
    { 21, 13 },
    { 22, 15 },
    { 23, 14 },
    { 24, 21 },
    { 25, 18 },
    { 26, 16 },
    { 27, 20 },
    { 28, 17 },
    { 29, 19 },
    { 30, 35 },
    { 31, 32 },
    { 32, 30 },
    { 33, 34 },
    { 34, 31 },
    { 35, 33 },
    { 36, 36 },
    { 37, 46 },
    { 38, 44 },
    { 39, 48 },
    { 40, 45 },
    { 41, 47 },
    { 42, 51 },
    { 43, 59 },
    { 44, 61 },
    { 45, 57 },
    { 46, 58 },
    { 47, 60 },
    { 48, 23 },
    { 49, 65 },
    { 50, 49 },
    { 51, 22 },
    { 53, 9 },
    // modifiers; 62 (Right Control) has no key of its own: it is the fn stand-in
    { 54, 134 },
    { 55, 133 },
    { 56, 50 },
    { 57, 66 },
    { 58, 64 },
    { 59, 37 },
    { 60, 62 },
    { 61, 108 },
    { 63, fnStandInKeycode },
    // keypad
    { 65, 91 },
    { 67, 63 },
    { 69, 86 },
    { 71, 77 },
    { 75, 106 },
    { 76, 104 },
    { 78, 82 },
    { 81, 125 },
    { 82, 90 },
    { 83, 87 },
    { 84, 88 },
    { 85, 89 },
    { 86, 83 },
    { 87, 84 },
    { 88, 85 },
    { 89, 79 },
    { 91, 80 },
    { 92, 81 },
    // media, JIS and navigation
    { 72, 123 },
    { 73, 122 },
    { 74, 121 },
    { 93, 132 },
    { 94, 97 },
    { 95, 103 },
    { 102, 131 },
    { 104, 130 },
    { 110, 135 },
    { 114, 118 },
    { 115, 110 },
    { 116, 112 },
    { 117, 119 },
    { 119, 115 },
    { 121, 117 },
    { 123, 113 },
    { 124, 114 },
    { 125, 116 },
    { 126, 111 },
    // function keys
    { 122, 67 },
    { 120, 68 },
    { 99, 69 },
    { 118, 70 },
    { 96, 71 },
    { 97, 72 },
    { 98, 73 },
    { 100, 74 },
    { 101, 75 },
    { 109, 76 },
    { 103, 95 },
    { 111, 96 },
    { 105, 191 },
    { 107, 192 },
    { 113, 193 },
    { 106, 194 },
    { 64, 195 },
    { 79, 196 },
    { 80, 197 },
};

} // namespace

// Code 9, for example, gives 55. When there is no entry, the tap places no grab for the code.
std::optional<std::uint8_t> xKeycode(std::uint16_t code)
{
    for (const Entry& e : entries) {
        if (e.keyCode == code)
            return e.xKeycode;
    }
    return std::nullopt;
}

// X keycode 105 comes back as 63, not 62. For a key without an entry the tap reports 0xFFFF.
std::optional<std::uint16_t> keyCode(std::uint8_t x)
{
    for (const Entry& e : entries) {
        if (e.xKeycode == x)
            return e.keyCode;
    }
    return std::nullopt;
}

std::uint64_t modifierFlags(std::uint8_t x)
{
    namespace F = KeyEventFlags;
    switch (x) {
    case 133:
        return F::command | F::leftCommand;
    case 134:
        return F::command | F::rightCommand;
    case 50:
        return F::shift | F::leftShift;
    case 62:
        return F::shift | F::rightShift;
    case 64:
        return F::option | F::leftOption;
    case 108:
        return F::option | F::rightOption;
    case 37:
        return F::control | F::leftControl;
    case fnStandInKeycode:
        return F::function;
    default:
        return 0;
    }
}

std::uint16_t xModifierMask(std::uint32_t m)
{
    // These must equal the XCB_MOD_MASK values the tap tests against this mask when it works out
    // which extra modifiers a grab may have.
    constexpr std::uint16_t shiftBit = 1 << 0, controlBit = 1 << 2, mod1Bit = 1 << 3, mod4Bit = 1 << 6;
    std::uint16_t out = 0;
    if (m & HotkeyBinding::commandMask)
        out |= mod4Bit;
    if (m & HotkeyBinding::shiftMask)
        out |= shiftBit;
    if (m & HotkeyBinding::optionMask)
        out |= mod1Bit;
    // Command with Shift gives 0x40 | 0x01 = 0x41. Control and fn share one bit, so a grab cannot
    // tell them apart; only the event flags can.
    if (m & (HotkeyBinding::controlMask | HotkeyBinding::functionFlag))
        out |= controlBit;
    return out;
}

} // namespace quorvik::X11KeyTable

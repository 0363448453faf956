#include "Hotkeys/AskChordSpec.h"

#include "Hotkeys/HotkeyBinding.h"
#include "Hotkeys/KeyEventTap.h"

namespace quorvik {

std::uint64_t AskChordSpec::canonicalFlags(std::uint64_t flags)
{
    namespace F = KeyEventFlags;
    std::uint64_t out = 0;
    if (flags & (F::command | F::leftCommand | F::rightCommand))
        out |= F::command;
    if (flags & (F::shift | F::leftShift | F::rightShift))
        out |= F::shift;
    if (flags & (F::option | F::leftOption | F::rightOption))
        out |= F::option;
    if (flags & (F::control | F::leftControl | F::rightControl))
        out |= F::control;
    return out;
}

std::uint64_t AskChordSpec::flagsFromCarbon(std::uint32_t modifiers)
{
    std::uint64_t out = 0;
    if (modifiers & HotkeyBinding::commandMask)
        out |= KeyEventFlags::command;
    if (modifiers & HotkeyBinding::shiftMask)
        out |= KeyEventFlags::shift;
    if (modifiers & HotkeyBinding::optionMask)
        out |= KeyEventFlags::option;
    if (modifiers & HotkeyBinding::controlMask)
        out |= KeyEventFlags::control;
    return out;
}

bool AskChordSpec::matchesCarbonKey(std::uint16_t code, std::uint64_t flags) const
{
    return kind == Kind::carbon && code == keyCode && canonicalFlags(flags) == flagsFromCarbon(modifiers);
}

} // namespace quorvik

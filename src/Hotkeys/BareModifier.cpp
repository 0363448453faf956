/*
 * Translates between modifier key codes, the BareModifier cases, their flag bits and their log
 * names. Left and right keys fold into one case, so going from a code to a case and back gives
 * both sides: 54 becomes command, and command gives 55 and 54.
 */
#include "Hotkeys/BareModifier.h"

#include "Hotkeys/KeyEventTap.h"

#include <QList>

namespace quorvik::BareModifiers {

std::optional<BareModifier> from(std::uint16_t keyCode)
{
    switch (keyCode) {
    case 54:
    case 55:
        return BareModifier::command;
    case 56:
    case 60:
        return BareModifier::shift;
    case 58:
    case 61:
        return BareModifier::option;
    case 59:
    case 62:
        return BareModifier::control;
    case 63:
        return BareModifier::fn;
    default:
        // Ordinary keys end here, so callers must handle an empty result.
        return std::nullopt;
    }
}

std::uint64_t flagBit(BareModifier modifier)
{
    switch (modifier) {
    case BareModifier::command:
        return KeyEventFlags::command;
    case BareModifier::shift:
        return KeyEventFlags::shift;
    case BareModifier::option:
        return KeyEventFlags::option;
    case BareModifier::control:
        return KeyEventFlags::control;
    case BareModifier::fn:
        return KeyEventFlags::function;
    }
    // Reached only by a value outside the enum. With no bit to test, such a modifier would never
    // appear held.
    return 0;
}

QList<std::uint16_t> keyCodes(BareModifier modifier)
{
    switch (modifier) {
    case BareModifier::command:
        // Both sides are listed so that a caller grabbing these codes covers either key.
        return { 55, 54 };
    case BareModifier::shift:
        return { 56, 60 };
    case BareModifier::option:
        return { 58, 61 };
    case BareModifier::control:
        return { 59, 62 };
    case BareModifier::fn:
        return { 63 };
    }
    return {};
}

QString name(BareModifier modifier)
{
    switch (modifier) {
    case BareModifier::command:
        return QStringLiteral("command");
    case BareModifier::shift:
        return QStringLiteral("shift");
    case BareModifier::option:
        return QStringLiteral("option");
    case BareModifier::control:
        return QStringLiteral("control");
    case BareModifier::fn:
        return QStringLiteral("fn");
    }
    return {};
}

} // namespace quorvik::BareModifiers

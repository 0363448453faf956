#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quorvik {

// A modifier key that can serve alone as the record key.
enum class BareModifier { command, shift, option, control, fn };

namespace BareModifiers {
// 55/54 Command, 56/60 Shift, 58/61 Option, 59/62 Control, 63 fn; anything else none.
std::optional<BareModifier> from(std::uint16_t keyCode);
// The KeyEventFlags bit set while a key of this kind is held.
std::uint64_t flagBit(BareModifier modifier);
// Left and right key codes (fn has one).
QList<std::uint16_t> keyCodes(BareModifier modifier);
// The case name, as the log shows it.
QString name(BareModifier modifier);
} // namespace BareModifiers

} // namespace quorvik

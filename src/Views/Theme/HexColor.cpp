#include "Views/Theme/HexColor.h"

#include "Utilities/HexDigit.h"

#include <cstdint>
#include <optional>

namespace quorvik::HexColor {

namespace {

// One unsigned 64-bit hexadecimal number, as the standard integer parse reads it: an
// optional "+", then at least one digit; overflow fails.
std::optional<std::uint64_t> parseNumber(QStringView text)
{
    if (text.startsWith(u'+'))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0 || value > (UINT64_MAX >> 4))
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

} // namespace

QColor parse(QStringView hex)
{
    if (hex.startsWith(u'#'))
        hex = hex.mid(1);
    const std::optional<std::uint64_t> number = parseNumber(hex);
    if (!number)
        return QColor(Qt::black);
    const auto byte = [&](int shift) { return static_cast<int>((*number >> shift) & 0xff); };
    switch (hex.size()) {
    case 8:
        return QColor(byte(24), byte(16), byte(8), byte(0));
    case 6:
        return QColor(byte(16), byte(8), byte(0));
    default:
        return QColor(Qt::black);
    }
}

} // namespace quorvik::HexColor

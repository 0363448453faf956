#pragma once

#include <QColor>
#include <QStringView>

namespace quorvik {

// The theme's own reading of a colour string: an optional leading "#" (one only), then
// six hexadecimal digits (red, green, blue; opaque) or eight (red, green, blue, alpha).
// Anything else is opaque black. QColor's own parser reads eight digits as alpha
// first, so theme strings never go through it.
namespace HexColor {
QColor parse(QStringView hex);
} // namespace HexColor

} // namespace quorvik

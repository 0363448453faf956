#pragma once

#include <QString>

namespace quorvik {

// The texts of a screen's header and of the wordmark, as the views show them.
namespace MainHeaderText {

// The crumb above the title, upper-cased (Unicode case mapping, whatever the locale).
QString crumb(const QString& crumb);
// "screen." + the title lower-cased with everything but letters and numbers removed
// (letters outside ASCII included) + ".title". A combining mark stays with the letter
// it belongs to.
QString titleAccessibilityIdentifier(const QString& title);
// The wordmark's gap between its icon and the name, for a size (the name's tracking
// is AppFonts::displayTracking of the same size).
qreal wordmarkSpacing(qreal size);

} // namespace MainHeaderText

} // namespace quorvik

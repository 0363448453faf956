#pragma once

#include <QString>
#include <QStringList>

namespace quorvik::TextUnits {

// User-perceived characters (extended grapheme clusters).
QStringList graphemes(const QString& text);
qsizetype graphemeCount(const QString& text);
QString firstGrapheme(const QString& text);
// Everything after the first grapheme.
QString afterFirstGrapheme(const QString& text);
QString leftGraphemes(const QString& text, qsizetype count);

// Whether the text's first code point has the Unicode Uppercase property.
bool startsUppercase(const QString& grapheme);

// Trims spaces and tabs (category Zs and U+0009), leaving newlines.
QString trimSpacesAndTabs(const QString& text);
// Trims every White_Space character, newlines included.
QString trimWhitespaceAndNewlines(const QString& text);

} // namespace quorvik::TextUnits

#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

// The character model of correction learning. A character is a user-perceived
// character (an extended grapheme cluster) and is classed by its first scalar:
// a letter has the Alphabetic property, a number any Numeric_Type but None ("½"
// counts), white space the White_Space property. Strings that are canonically
// equivalent are the same string: comparisons and sets go through the composed form.
namespace quorvik::CorrectionCharacters {

char32_t firstScalar(QStringView text);
bool isLetter(char32_t scalar);
bool isNumber(char32_t scalar);
bool isWhiteSpace(char32_t scalar);
bool isLetter(QStringView character);
bool isNumber(QStringView character);
bool isLetterOrNumber(QStringView character);

// A single scalar with the Uppercase property, or a character that upper-casing leaves
// as it is and lower-casing changes; lowercase the other way round.
bool isUppercase(QStringView character);
bool isLowercase(QStringView character);

bool isAscii(QStringView text);
// The characters of a text, in order.
QStringList characters(const QString& text);
qsizetype count(const QString& text);

// Canonical composition (NFC).
QString composed(const QString& text);
// Whether two strings are canonically equivalent.
bool same(const QString& a, const QString& b);
// Full Unicode lower case, then composed: how a case-blind set holds a string.
QString foldKey(const QString& text);
// The composed forms of a set's members.
QSet<QString> composedSet(const QSet<QString>& strings);

} // namespace quorvik::CorrectionCharacters

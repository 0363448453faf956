/*
 * Classifies characters and compares strings by canonical equivalence. The overloads taking a view
 * reduce a character to its first scalar and pass it to the scalar overloads, which answer ASCII
 * by range checks and the rest from ICU's property data. Splitting, counting, composing and
 * comparing have a short path for ASCII and otherwise rely on TextUnits or Qt's normalisation. No
 * state is kept.
 */
#include "Vocabulary/CorrectionCharacters.h"

#include "Utilities/TextUnits.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace quorvik::CorrectionCharacters {

char32_t firstScalar(QStringView text)
{
    // Zero is neither letter, number nor white space in the tests below, so empty text falls into
    // no class.
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    // An unpaired surrogate comes back as its own code unit value.
    return text[0].unicode();
}

bool isLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool isNumber(char32_t c)
{
    if (c < 0x80)
        return c >= U'0' && c <= U'9';
    // This class overlaps with letters: the Roman numeral eight (U+2167) is both.
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWhiteSpace(char32_t c)
{
    if (c < 0x80)
        return c == U' ' || (c >= U'\t' && c <= U'\r');
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isLetter(QStringView character)
{
    return !character.isEmpty() && isLetter(firstScalar(character));
}

bool isNumber(QStringView character)
{
    return !character.isEmpty() && isNumber(firstScalar(character));
}

bool isLetterOrNumber(QStringView character)
{
    if (character.isEmpty())
        return false;
    const char32_t c = firstScalar(character);
    return isLetter(c) || isNumber(c);
}

namespace {
bool isSingleScalar(QStringView character)
{
    const char32_t c = firstScalar(character);
    // An "e" with a combining accent has two code units but a first scalar below 0x10000, so it
    // does not count as single.
    return !character.isEmpty() && character.size() == (c > 0xFFFF ? 2 : 1);
}
} // namespace

bool isUppercase(QStringView character)
{
    if (character.isEmpty())
        return false;
    if (isSingleScalar(character) && u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_UPPERCASE))
        return true;
    // Reached by characters with combining marks, among others. The second comparison keeps out
    // caseless ones: "1" survives upper-casing but lower-casing does not change it either.
    const QString text = character.toString();
    return text.toUpper() == text && text.toLower() != text;
}

bool isLowercase(QStringView character)
{
    if (character.isEmpty())
        return false;
    if (isSingleScalar(character) && u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_LOWERCASE))
        return true;
    const QString text = character.toString();
    return text.toLower() == text && text.toUpper() != text;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

QStringList characters(const QString& text)
{
    if (!isAscii(text))
        return TextUnits::graphemes(text);
    QStringList out;
    out.reserve(text.size());
    // In ASCII only CR LF joins two code units into one character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out << text.mid(i, 2);
            ++i;
        } else {
            out << QString(text[i]);
        }
    }
    return out;
}

qsizetype count(const QString& text)
{
    if (!isAscii(text))
        return TextUnits::graphemeCount(text);
    // Must agree with characters(): "a\r\nb" has four code units and counts as three.
    return text.size() - text.count(QStringLiteral("\r\n"));
}

QString composed(const QString& text)
{
    if (isAscii(text))
        return text;
    return text.normalized(QString::NormalizationForm_C);
}

bool same(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // Both sides must be ASCII for this shortcut. With only one the strings may still match, as
    // the Kelvin sign (U+212A) composes to a plain K.
    if (isAscii(a) && isAscii(b))
        return false;
    return composed(a) == composed(b);
}

QString foldKey(const QString& text)
{
    // Composing comes last so that the key is in composed form whatever lower-casing produced.
    return composed(text.toLower());
}

QSet<QString> composedSet(const QSet<QString>& strings)
{
    // The result can be smaller than the input, since equivalent spellings merge.
    QSet<QString> out;
    out.reserve(strings.size());
    for (const QString& s : strings)
        out.insert(composed(s));
    return out;
}

} // namespace quorvik::CorrectionCharacters

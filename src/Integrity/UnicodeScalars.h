#pragma once

#include <QStringView>

#include <unicode/uchar.h>

#include <array>
#include <cstdint>

// Walking a UTF-16 string one Unicode scalar at a time without allocating, and the
// Unicode properties the transcript tokenisers decide on. A lone surrogate is taken
// as the scalar of its code unit (category Cs), so it belongs to no class below.
namespace quorvik::UnicodeScalars {

// Stops at the first scalar the predicate accepts.
template <typename Pred> bool any(QStringView text, Pred pred)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        char32_t scalar = c.unicode();
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        }
        if (pred(scalar))
            return true;
    }
    return false;
}

template <typename Visit> void forEach(QStringView text, Visit visit)
{
    any(text, [&](char32_t c) {
        visit(c);
        return false;
    });
}

template <typename Pred> bool all(QStringView text, Pred pred)
{
    return !any(text, [&](char32_t c) { return !pred(c); });
}

inline qsizetype count(QStringView text)
{
    qsizetype n = 0;
    forEach(text, [&](char32_t) { ++n; });
    return n;
}

// 0 for the empty string.
inline char32_t first(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// 0 for the empty string.
inline char32_t last(QStringView text)
{
    const qsizetype size = text.size();
    if (size == 0)
        return 0;
    if (size > 1 && text[size - 1].isLowSurrogate() && text[size - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[size - 2], text[size - 1]);
    return text[size - 1].unicode();
}

// The general category as an ICU category mask (U_GC_..._MASK). ASCII, which most
// transcripts are made of, comes from a table filled once from ICU itself.
inline std::uint32_t categoryMask(char32_t c)
{
    static const std::array<std::uint32_t, 128> ascii = [] {
        std::array<std::uint32_t, 128> table {};
        for (UChar32 k = 0; k < 128; ++k)
            table[k] = U_GET_GC_MASK(k);
        return table;
    }();
    return c < 128 ? ascii[c] : U_GET_GC_MASK(static_cast<UChar32>(c));
}

// The White_Space property (line and paragraph separators included).
inline bool isWhiteSpace(char32_t c)
{
    if (c < 128)
        return c == U' ' || (c >= U'\t' && c <= U'\r');
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// General category Nd, in any script.
inline bool isDecimalDigit(char32_t c)
{
    return (categoryMask(c) & U_GC_ND_MASK) != 0;
}

// Nd, Nl or No: digits, Roman-numeral letters, fractions, superscripts.
inline bool isNumber(char32_t c)
{
    return (categoryMask(c) & U_GC_N_MASK) != 0;
}

// Letters, marks and numbers (L*, M*, N*).
inline bool isLetterMarkOrNumber(char32_t c)
{
    return (categoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// General category S* (math, currency, modifier and other symbols).
inline bool isSymbol(char32_t c)
{
    return (categoryMask(c) & U_GC_S_MASK) != 0;
}

} // namespace quorvik::UnicodeScalars

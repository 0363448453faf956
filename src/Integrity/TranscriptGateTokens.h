#pragma once

#include "Integrity/StringInterner.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

// Gate tokens: the canonical word list on which a raw and a cleaned transcript are
// compared. Spacing, punctuation and capitalisation are thrown away, spoken number
// words become digits and clock suffixes are written one way.
//
// Every scan first composes the text (NFC) and then lower-cases it with the
// locale-independent full case mapping; positions count Unicode scalars of that text.
//
// A check carries its tokens as ids into one string table of its own (a
// StringInterner): a long transcript repeats a few hundred words thousands of times.
// At four bytes a token, the lists of a 6,000-word check stay under glibc's trim
// threshold, so their pages are not handed back and faulted in again at every check,
// as a string per token made them. The functions returning strings are the same
// scans with the ids read back.
namespace quorvik::TranscriptIntegrity {

struct TokenSpan {
    QString token;
    qsizetype start = 0; // inclusive, in scalars of the normalised text
    qsizetype end = 0; // exclusive
    bool operator==(const TokenSpan&) const = default;
};

struct TokenScan {
    std::u32string scalars; // the normalised text
    QList<TokenSpan> spans; // in text order, never empty, never overlapping
};

// A token list and one flag per token.
struct FlaggedTokens {
    QStringList tokens;
    QList<bool> flags;
    bool operator==(const FlaggedTokens&) const = default;
};

// Token ids into a check's string table, and one flag per token.
struct FlaggedTokenIds {
    std::vector<int> ids;
    QList<bool> flags;
    bool operator==(const FlaggedTokenIds&) const = default;
};

// NFC, then lower case: the form every scan works on.
QString normalizedForScan(const QString& text);

// Runs of letters, marks and digits form one token; each kept symbol (S*, or one of
// "%‰‱@#&_-\/") is a token of its own; every other scalar only separates.
TokenScan scanTokens(const QString& text);
QStringList tokens(const QString& text);
std::vector<int> tokens(const QString& text, StringInterner& strings);

// Per span: only whitespace (at least one scalar) separated it from the span before.
QList<bool> whitespaceGaps(const TokenScan& scan);
// The tokens of the text flagged so, without the positions: what a long transcript
// needs, in two lists and nothing more.
FlaggedTokenIds tokensWithWhitespaceGaps(const QString& text, StringInterner& strings);

// Not empty and every scalar has the White_Space property.
bool isWhitespaceOnly(std::u32string_view scalars);
// Not empty and every scalar is a decimal digit (Nd) of any script.
bool isAllDigits(QStringView token);

// Number words replaced by digits, clock suffixes split off digits ("3pm" to 3, pm)
// and a spoken "p m" after digits joined into "pm". Flags travel with their token;
// a split-off or joined suffix carries the flag of its first piece or false.
// A missing flag counts as false. Lists passed by move are rewritten in place
// unless a clock suffix splits off. The rewritten forms join the string table.
FlaggedTokenIds canonicalWithFlags(FlaggedTokenIds tokens, StringInterner& strings);
FlaggedTokens canonicalWithFlags(const QStringList& tokens, const QList<bool>& flags);
std::vector<int> gateTokens(const QString& text, StringInterner& strings);
QStringList gateTokens(const QString& text);

// Canonical tokens of a cleaned text, each flagged when it is a list item's number
// at the start of a line ("1." or "2)" followed by whitespace or the end).
FlaggedTokenIds gateTokensWithListMarkers(const QString& text, StringInterner& strings);
FlaggedTokens gateTokensWithListMarkers(const QString& text);

// "am" or "pm".
inline bool isClockSuffix(QStringView token)
{
    return token.size() == 2 && token[1] == u'm' && (token[0] == u'a' || token[0] == u'p');
}

// Whether the token is exactly this one letter.
inline bool isSingleLetter(QStringView token, char16_t letter)
{
    return token.size() == 1 && token[0] == letter;
}

// "zero" to "twenty", and the tens up to "ninety".
const QHash<QString, QString>& numberWords();

} // namespace quorvik::TranscriptIntegrity

Q_DECLARE_TYPEINFO(quorvik::TranscriptIntegrity::TokenSpan, Q_RELOCATABLE_TYPE);

#pragma once

#include <QList>
#include <QString>

#include <optional>

// The word view of a corrected text: whitespace-delimited pieces reduced to their
// term core, and a word-level longest-common-subsequence diff between an original
// and an edited text. Pure; any thread.
namespace quorvik::CorrectionAlignment {

struct Token {
    QString raw; // the piece as the text holds it
    QString word; // the piece without its leading and trailing punctuation and possessive; never empty
    bool cutBefore = false; // characters were removed from the front
    bool cutAfter = false; // characters (or a possessive) were removed from the end
    bool operator==(const Token&) const = default;
};

// One stretch of difference between two matched tokens; at least one side is non-empty.
struct Hunk {
    QList<Token> removed; // of the original, in text order
    QList<Token> inserted; // of the edited text, in text order
    bool operator==(const Hunk&) const = default;
};

struct Diff {
    QList<Hunk> hunks; // in text order
    qsizetype matchedCount = 0; // common prefix + common suffix + LCS of the middles
};

// The middles after the common prefix and suffix may need at most this many comparisons.
inline constexpr qint64 maxComparisons = 250'000;

// The words of a text: split at white space, pieces without a letter or number skipped.
QList<Token> tokenize(const QString& text);

// Aligns two token lists by their words (canonically equivalent words are equal).
// Nothing when the middles would need more than maxComparisons comparisons.
std::optional<Diff> diff(const QList<Token>& original, const QList<Token>& edited);

} // namespace quorvik::CorrectionAlignment

Q_DECLARE_TYPEINFO(quorvik::CorrectionAlignment::Token, Q_RELOCATABLE_TYPE);

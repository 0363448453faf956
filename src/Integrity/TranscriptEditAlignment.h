#pragma once

#include "Integrity/StringInterner.h"
#include "Integrity/TranscriptGateTokens.h"

#include <QSet>
#include <QString>

#include <vector>

// The cheapest admissible edit from a raw to a cleaned gate-token list.
//
// There is no free-standing deletion: every raw token is matched, substituted,
// merged into a dictionary term, or dropped by one of five narrow rules (filler
// phrase, restart or fragment before a kept token, first copy of a repeated run,
// "and" before a list marker, article). A clean-up that silently drops any other
// word has no alignment at all.
//
// The full mode keeps a cell for every pair of positions and allows every operation.
// The banded mode, for very long inputs, keeps only the diagonals that zero-word
// operations reach, allows only those operations and gives up when even the band
// would be too large.
namespace quorvik::TranscriptEditAlignment {

// The caller runs the full mode only up to this many cells, (n + 1) x (m + 1).
inline constexpr qint64 kFullTableCellLimit = 4'000'000;
// The banded mode refuses a band of more cells than this.
inline constexpr qint64 kBandTableCellLimit = 16'000'000;

struct Outcome {
    enum class Kind { found, noAlignment, tooLarge };
    Kind kind = Kind::noAlignment;
    qint64 wordEdits = 0; // found only
    qint64 disfluencyEdits = 0; // found only

    static Outcome found(qint64 wordEdits, qint64 disfluencyEdits)
    {
        return { Kind::found, wordEdits, disfluencyEdits };
    }
    static Outcome noAlignment() { return { Kind::noAlignment, 0, 0 }; }
    static Outcome tooLarge() { return { Kind::tooLarge, 0, 0 }; }
    bool operator==(const Outcome&) const = default;
};

// Every token is an id into strings, the check's one string table, so equal ids are
// equal tokens. raw: canonical raw tokens after vocabulary expansion, flagged when
// only whitespace came before them. cleaned: canonical tokens of the cleaned text,
// flagged when they are list markers (the flags may be fewer than the tokens; the
// missing ones are no list markers). fillers: non-empty phrases, longest first.
// vocabularyGuard: raw tokens that may neither be substituted nor dropped as an
// article. mergeTerms: single-token dictionary terms that a run of raw tokens may
// merge into. disfluencyBudget bounds the band and is read only in banded mode.
Outcome cheapestEdit(const StringInterner& strings, const TranscriptIntegrity::FlaggedTokenIds& raw,
    const TranscriptIntegrity::FlaggedTokenIds& cleaned, const std::vector<std::vector<int>>& fillers,
    const QSet<int>& vocabularyGuard, const QSet<int>& mergeTerms, qint64 disfluencyBudget, bool banded);

// Whether the phrase fits at the position and equals the tokens from there on.
bool tokensMatch(const std::vector<int>& tokens, const std::vector<int>& phrase, qsizetype at);

// "the", "a" and "an".
const QSet<QString>& deletableArticles();

} // namespace quorvik::TranscriptEditAlignment

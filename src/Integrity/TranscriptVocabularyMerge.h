#pragma once

#include "Integrity/StringInterner.h"

#include <QList>
#include <QSet>

#include <vector>

// Speech recognition often splits a dictionary term into words ("quant lab") that the
// clean-up writes as one ("quantlab"); such a run may merge into the term at no cost.
namespace quorvik::TranscriptEditAlignment {

struct VocabularyMerge {
    qsizetype start = 0; // the run's first raw token
    qsizetype length = 0; // 2, 3 or 4 raw tokens
    int term = -1; // the joined tokens' id, one of the merge terms
    bool operator==(const VocabularyMerge&) const = default;
};

// The runs of raw tokens (ids into strings, which holds the terms too) whose tokens,
// separated only by whitespace and joined without separators, spell one of the
// terms: by start, and shortest first at each start. Guarded tokens without a number
// never merge, two numbers never join, and the digits of a spoken clock time stay
// apart.
std::vector<VocabularyMerge> vocabularyMerges(const StringInterner& strings, const std::vector<int>& tokens,
    const QList<bool>& rawSpaceBefore, const QSet<int>& terms);
// The same, with isGuarded of every token already decided by the caller.
std::vector<VocabularyMerge> vocabularyMerges(const StringInterner& strings, const std::vector<int>& tokens,
    const QList<bool>& rawSpaceBefore, const QSet<int>& terms, const std::vector<bool>& guarded);

} // namespace quorvik::TranscriptEditAlignment

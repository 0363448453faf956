#pragma once

#include <QtGlobal>

namespace quorvik {

// The cheapest admissible edit from a raw to a cleaned transcript, in its two
// currencies, with the budgets it is held to.
struct TranscriptEditCost {
    qint64 wordEdits = 0; // insertions, substitutions and article drops
    qint64 disfluencyEdits = 0; // raw tokens dropped as restarts or fragments
    qint64 wordBudget = 0; // 0 when word corrections are off or the alignment ran banded
    qint64 disfluencyBudget = 0;
    bool banded = false; // the memory-bounded mode ran

    bool isWithinBudget() const { return wordEdits <= wordBudget && disfluencyEdits <= disfluencyBudget; }

    // max(3, floor(0.15 n)).
    static qint64 disfluencyBudgetFor(qint64 rawTokenCount);
    // min(max(2, floor(0.05 n)), 5).
    static qint64 correctionBudgetFor(qint64 rawTokenCount);

    bool operator==(const TranscriptEditCost&) const = default;
};

} // namespace quorvik

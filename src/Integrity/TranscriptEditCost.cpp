/*
 * Scales both edit budgets with the raw token count, with minimums that leave short transcripts
 * some allowance.
 */
#include "Integrity/TranscriptEditCost.h"

#include <algorithm>
#include <cmath>

namespace quorvik {

qint64 TranscriptEditCost::disfluencyBudgetFor(qint64 rawTokenCount)
{
    return std::max<qint64>(3, static_cast<qint64>(std::floor(0.15 * static_cast<double>(rawTokenCount))));
}

qint64 TranscriptEditCost::correctionBudgetFor(qint64 rawTokenCount)
{
    const auto share = static_cast<qint64>(std::floor(0.05 * static_cast<double>(rawTokenCount)));
    // 59 tokens give 2, 60 give 3, and 100 or more give 5.
    return std::min<qint64>(std::max<qint64>(2, share), 5);
}

} // namespace quorvik

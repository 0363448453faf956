/*
 * Turns a sample count into a waiting time and words it for logs.
 */
#include "OnDevice/Parakeet/ParakeetTranscribeBudget.h"

#include <cmath>

namespace quorvik {

std::chrono::microseconds ParakeetTranscribeBudget::budget(qint64 sampleCount)
{
    constexpr double base = 2'000'000.0;
    constexpr double perSecond = 40'000.0;
    constexpr double cap = 8'000'000.0;
    // Ten seconds are 160,000 samples: 2,000,000 + 40,000 × 10 = 2,400,000 µs. The cap is reached
    // at 150 seconds.
    const double seconds = double(sampleCount) / 16000.0;
    const double micros = base + perSecond * seconds;
    if (!(micros < cap))
        return std::chrono::microseconds(qint64(cap));
    return std::chrono::microseconds(std::llround(micros));
}

QString ParakeetTranscribeBudget::describe(std::chrono::microseconds budget)
{
    return QString::number(double(budget.count()) / 1e6, 'g', 10) + QStringLiteral(" seconds");
}

} // namespace quorvik

/*
 * Scales a block in place towards a peak of 0.9, with the gain held to 4, and returns the gain; it
 * measures the whole block before writing, so a refused one is left untouched and gives 1.
 */
#include "Audio/MicCaptureSignalConditioning.h"

#include <algorithm>
#include <cmath>

namespace quorvik::MicCaptureSignalConditioning {

namespace {
constexpr float kSilenceRMS = 0.003f;
constexpr float kTargetPeak = 0.9f;
constexpr float kMaxGain = 4.0f;
constexpr float kUnchanged = 0.001f;
} // namespace

float apply(std::span<float> samples)
{
    if (samples.empty())
        return 1.0f;
    double sumOfSquares = 0;
    double peak = 0;
    for (const float s : samples) {
        if (!std::isfinite(s))
            return 1.0f;
        const double v = s;
        sumOfSquares += v * v;
        peak = std::max(peak, std::fabs(v));
    }
    const double rms = std::sqrt(sumOfSquares / double(samples.size()));
    if (rms < double(kSilenceRMS))
        return 1.0f;
    if (!(peak > 0))
        return 1.0f;
    // A peak of 0.45 gives 2, a peak of 1.0 gives 0.9 and lowers the block, and a peak of 0.1 asks
    // for 9 but gets 4, ending at 0.4.
    const float gain = std::min(kTargetPeak / float(peak), kMaxGain);
    if (std::fabs(gain - 1.0f) <= kUnchanged)
        return 1.0f;
    for (float& s : samples)
        s *= gain;
    return gain;
}

} // namespace quorvik::MicCaptureSignalConditioning

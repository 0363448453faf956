#include "OnDevice/OnDeviceCaptureLevel.h"

#include <cmath>

namespace quorvik {

float OnDeviceCaptureLevel::indicatorLevel(const AudioPCMBuffer& buffer)
{
    const qsizetype n = buffer.frameLength();
    if (!buffer.hasFloatData() || n == 0)
        return 0;
    float sum = 0;
    for (const float sample : buffer.channels.front())
        sum += sample * sample;
    const float level = std::sqrt(sum / float(n)) * 12.0f;
    if (std::isnan(level) || level < 0)
        return 0;
    return level >= 1 ? 1.0f : level;
}

} // namespace quorvik

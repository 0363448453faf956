/*
 * Measures a buffer's first channel as a 0 to 1 level and limits how often levels travel onward,
 * by elapsed time and by pending delivery.
 */
#include "Audio/MicLevelScale.h"

#include <cmath>

namespace quorvik {

float MicLevelScale::normalized(const AudioPCMBuffer& buffer)
{
    if (!buffer.hasFloatData() || buffer.frameLength() == 0)
        return 0;
    float sum = 0;
    for (const float s : buffer.channels.front())
        sum += s * s;
    const float meanSquare = sum / float(buffer.frameLength());
    // Negated so that a NaN mean also gives 0.
    if (!(meanSquare > 0))
        return 0;
    // An RMS of 0.1 is -20 dB, which gives 30/50 = 0.6.
    float v = (20.0f * std::log10(std::sqrt(meanSquare)) + 50.0f) / 50.0f;
    if (v > 1)
        v = 1;
    if (v < 0)
        v = 0;
    return v;
}

LevelThrottle::LevelThrottle(std::chrono::duration<double> interval, Clock clock)
    : m_interval(interval)
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

bool LevelThrottle::shouldPublish()
{
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    if (m_lastPublish && now - *m_lastPublish < m_interval)
        return false;
    // Only a granted call moves the mark, so refused calls don't lengthen the wait.
    m_lastPublish = now;
    return true;
}

bool LevelUpdateCoalescer::submit(float level)
{
    std::lock_guard lock(m_mutex);
    // Stored before the check, so a refused submit still replaces the value awaiting delivery.
    m_latest = level;
    if (m_updateQueued)
        return false;
    m_updateQueued = true;
    return true;
}

float LevelUpdateCoalescer::takeLatest()
{
    std::lock_guard lock(m_mutex);
    m_updateQueued = false;
    return m_latest;
}

} // namespace quorvik

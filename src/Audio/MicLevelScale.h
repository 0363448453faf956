#pragma once

#include "Audio/AudioPCMBuffer.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace quorvik {

// The level of one buffer on a 50 dB window: -50 dBFS RMS or less is 0, 0 dBFS is 1.
namespace MicLevelScale {
float normalized(const AudioPCMBuffer& buffer);
}

// Lets at most one level through per interval, measured on a monotonic clock so that
// setting the wall clock can neither freeze nor flood the level.
class LevelThrottle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit LevelThrottle(std::chrono::duration<double> interval, Clock clock = {});

    bool shouldPublish();

private:
    const std::chrono::duration<double> m_interval;
    const Clock m_clock;
    std::mutex m_mutex;
    std::optional<std::chrono::steady_clock::time_point> m_lastPublish;
};

// Keeps only the newest level, so the capture queue schedules at most one delivery to
// the main thread at a time.
class LevelUpdateCoalescer {
public:
    // True when the caller must schedule a delivery.
    bool submit(float level);
    // Called by the delivery: the newest level; the next submit schedules again.
    float takeLatest();

private:
    std::mutex m_mutex;
    float m_latest = 0;
    bool m_updateQueued = false;
};

} // namespace quorvik

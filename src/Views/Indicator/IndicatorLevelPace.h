#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace quorvik {

// How long a drawing that moves with the levels waits after one arrived before it moves
// on by itself: a little longer than the levels have been coming, so while they come
// every frame is a level's. The recorders publish at most 30 levels a second, but the
// audio server may hand the microphone's audio over in blocks of 100 ms and more, and
// a level comes with each block at most. Gaps longer than `longest` are pauses (a
// silent microphone publishes none), not the pace. Main thread only.
class IndicatorLevelPace {
public:
    using Milliseconds = std::chrono::milliseconds;
    static constexpr Milliseconds longest { 250 };

    explicit IndicatorLevelPace(Milliseconds shortest)
        : m_shortest(shortest)
    {
    }

    // A level arrived at `now`: the wait before moving on without the next one.
    Milliseconds arrived(Milliseconds now)
    {
        if (m_last && now - *m_last <= longest)
            m_gap = now - *m_last;
        m_last = now;
        return std::clamp(m_gap * 3 / 2, m_shortest, longest);
    }

private:
    Milliseconds m_shortest;
    Milliseconds m_gap { 0 };
    std::optional<Milliseconds> m_last;
};

} // namespace quorvik

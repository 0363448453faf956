#pragma once

#include <chrono>
#include <ctime>

namespace quorvik {

// The one clock for instants that cross components: capture start and stop, paste
// posted, stopwatch marks, deadlines handed from one service to another. It reads
// CLOCK_BOOTTIME, which keeps counting while the computer sleeps (steady_clock does
// not), and ContinuousTimer fires on the same clock, so a deadline taken from here
// and a timer armed for it agree.
struct ContinuousClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock, duration>;
    static constexpr bool is_steady = true;
    static constexpr clockid_t clockId = CLOCK_BOOTTIME;

    static time_point now() noexcept
    {
        timespec ts {};
        ::clock_gettime(clockId, &ts);
        return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
    }
};

// An instant on the continuous clock.
using ContinuousInstant = ContinuousClock::time_point;

} // namespace quorvik

#pragma once

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <ctime>

#include <algorithm>
#include <vector>

namespace quorvik::bench {

// The CPU time this process has used so far, user and system, in seconds: a share
// of one core is its growth over a stretch of wall time.
inline double processSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time the calling thread has used so far, in seconds: what a piece of
// work costs that thread alone, while other threads take their share apart.
inline double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the event loop for `milliseconds`, so timers, animations and frames go on.
inline void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The value below which the share `p` (0 to 1) of `values` lies: 0.5 is the median.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace quorvik::bench

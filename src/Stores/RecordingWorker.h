#pragma once

#include "Utilities/SerialQueue.h"

#include <functional>

namespace quorvik {

// The one background worker of the saved recordings and of the upload's encode. Jobs
// from every recordings store and every upload run on it one at a time, in the order
// they were queued, at nice +10: so the jobs of a released store still run before
// those of the store that replaced it on the same folder, and releasing a store never
// waits for its jobs. The thread is started when a job arrives and ends when no job
// is left. Linux ignores QThread's low priorities, and idle scheduling could starve
// the work, so the thread lowers its own nice value instead.
namespace RecordingWorker {

void enqueue(std::function<void()> job);

// Awaitable: runs `work` on the worker and resumes the awaiting coroutine on the
// thread it awaited from (an event loop must run there), giving work's result. Name
// the awaitable before awaiting it (g++ 12 destroys a co_await temporary twice).
template <typename F> auto run(F work)
{
    return detail::hopAndBack(std::move(work), [](std::function<void()> job) { enqueue(std::move(job)); });
}

} // namespace RecordingWorker
} // namespace quorvik

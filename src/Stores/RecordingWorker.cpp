#include "Stores/RecordingWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvik::RecordingWorker {

namespace {

struct Stream {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool running = false;
};

// Never destroyed: a job may still be running while the program ends.
Stream& stream()
{
    static Stream* const shared = new Stream;
    return *shared;
}

void work()
{
    // Utility priority: nicer than the rest of the program (a thread's own value on Linux).
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    Stream& s = stream();
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(s.mutex);
            if (s.jobs.empty()) {
                s.running = false;
                return;
            }
            job = std::move(s.jobs.front());
            s.jobs.pop_front();
        }
        job();
    }
}

} // namespace

void enqueue(std::function<void()> job)
{
    Stream& s = stream();
    std::lock_guard lock(s.mutex);
    s.jobs.push_back(std::move(job));
    if (!s.running) {
        s.running = true;
        std::thread(work).detach();
    }
}

} // namespace quorvik::RecordingWorker

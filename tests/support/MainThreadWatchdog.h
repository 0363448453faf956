#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvik::test {

// Ends the test process, saying so, when the main thread stops answering for longer
// than `bound` while the watchdog lives: a call that blocks it for good would
// otherwise only show as the test's time-out, without the place where it hangs. It
// asks the main thread's event loop over and over; a test that runs the loop
// (QTRY_*, QSignalSpy::wait, QCoro::waitFor) answers it.
class MainThreadWatchdog {
public:
    explicit MainThreadWatchdog(std::chrono::milliseconds bound)
        : m_state(std::make_shared<State>())
    {
        m_thread = std::thread([state = m_state, bound] {
            std::unique_lock lock(state->mutex);
            while (!state->stopping) {
                const std::uint64_t asked = ++state->asked;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [state, asked] {
                        const std::lock_guard answerLock(state->mutex);
                        state->answered = asked;
                        state->changed.notify_all();
                    },
                    Qt::QueuedConnection);
                const bool answered
                    = state->changed.wait_for(lock, bound, [&] { return state->stopping || state->answered == asked; });
                if (!answered) {
                    std::fprintf(stderr, "the main thread did not answer for %lld ms\n", (long long)bound.count());
                    std::fflush(stderr);
                    std::abort();
                }
                // The next question once this answer is in: the thread asks as often as
                // the main thread answers, no more.
                state->changed.wait_for(lock, bound / 10, [&] { return state->stopping; });
            }
        });
    }
    ~MainThreadWatchdog()
    {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->stopping = true;
            m_state->changed.notify_all();
        }
        m_thread.join();
    }
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::uint64_t asked = 0;
        std::uint64_t answered = 0;
        bool stopping = false;
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace quorvik::test

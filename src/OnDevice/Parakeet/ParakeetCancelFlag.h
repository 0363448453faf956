#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvik {

// Asks a running transcription to give up. The deadline raises it when the budget wins;
// the runtime checks it between its steps and a blocked step may wait on it. Any
// thread.
class ParakeetCancelFlag {
public:
    void cancel()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_changed.notify_all();
    }
    bool isCancelled() const
    {
        const std::lock_guard lock(m_mutex);
        return m_cancelled;
    }
    // Waits up to `interval`; true when cancelled meanwhile (or before).
    template <typename Rep, typename Period> bool waitFor(std::chrono::duration<Rep, Period> interval) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, interval, [this] { return m_cancelled; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_cancelled = false;
};

} // namespace quorvik

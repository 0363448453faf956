/*
 * Passes audio chunks from a producer to a waiting reader through one queue guarded by one mutex.
 * Finishing and cancelling both set the ended flag, which refuses further chunks and wakes the
 * reader; cancelling also empties the queue, so the reader gets nothing more.
 */
#include "OnDevice/SystemRecognizer/SpeechAudioStream.h"

namespace quorvik {

void SpeechAudioStream::yield(SpeechAudioChunk chunk)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_queue.push_back(std::move(chunk));
    }
    // Notified after the lock is released, so that a woken reader does not at once block on the
    // mutex.
    m_changed.notify_all();
}

void SpeechAudioStream::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

void SpeechAudioStream::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_cancelled = true;
        m_queue.clear();
    }
    m_changed.notify_all();
}

std::optional<SpeechAudioChunk> SpeechAudioStream::next()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_finished || !m_queue.empty(); });
    // An empty queue after the wait can only mean the end, since the predicate also rules out
    // spurious wake-ups.
    if (m_queue.empty())
        return std::nullopt;
    SpeechAudioChunk chunk = std::move(m_queue.front());
    m_queue.pop_front();
    return chunk;
}

std::deque<SpeechAudioChunk> SpeechAudioStream::takeQueued()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_queue, {});
}

bool SpeechAudioStream::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool SpeechAudioStream::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

} // namespace quorvik

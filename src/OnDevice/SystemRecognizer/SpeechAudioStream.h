#pragma once

#include "OnDevice/SystemRecognizer/SpeechAudioFormat.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace quorvik {

// The audio input of one recognition: an unbounded queue that the capture fills from
// the microphone queue and the recogniser's own thread drains. Yielding never blocks
// and never drops; the reader waits for audio or the end. Thread-safe.
class SpeechAudioStream {
public:
    // Queued for the reader; ignored once the stream has ended.
    void yield(SpeechAudioChunk chunk);
    // The end of input: the reader still gets everything yielded before.
    void finish();
    // Ends at once: what is still queued is dropped.
    void cancel();

    // The next chunk, waiting for one; none once the stream has ended and nothing
    // queued is left (at once after a cancel).
    std::optional<SpeechAudioChunk> next();
    // Everything queued now, without waiting (empty when nothing is).
    std::deque<SpeechAudioChunk> takeQueued();
    bool isFinished() const;
    bool isCancelled() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SpeechAudioChunk> m_queue;
    bool m_finished = false;
    bool m_cancelled = false;
};

} // namespace quorvik

#pragma once

#include "Audio/AACFileWriter.h"
#include "Audio/AudioPCMBuffer.h"
#include "Logging/Logger.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QPointer>

#include <tl/expected.hpp>

#include <algorithm>

#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The small pieces of the live capture's audio path: 16 kHz mono 16-bit little-endian PCM
// (32 bytes per millisecond). Every converted buffer goes whole into the PCMSink (the
// complete recording) and is offered to the bounded LiveFrameQueue, from which the frame
// pump sends it; the M4ASink encodes the same buffers as they come, so the recording is
// ready for upload in its small form when the capture stops.
namespace quorvik {

// Keeps every byte of one capture. append() runs on the capture queue, drain() on the
// main thread; each call is atomic with respect to the others.
class PCMSink {
public:
    // 180 s of linear16: reserved at start, so appends on the capture queue never reallocate.
    static constexpr qsizetype captureCapBytes = 180 * 32000;

    void reserve(qsizetype bytes);
    void append(const QByteArray& bytes);
    // Takes everything and leaves the sink empty.
    QByteArray drain();

private:
    std::mutex m_mutex;
    QByteArray m_data;
};

// The capture encoded as M4A while it records, in memory. append() runs on the capture
// queue, finish() on the main thread after the last append; the encoder's own lock keeps
// them apart. Any failure of the encoder leaves it with nothing to give, and the caller
// falls back on the PCM it kept.
class M4ASink {
public:
    using Encoder = std::unique_ptr<AACFileWriter>;
    using Open = std::function<tl::expected<Encoder, AudioRecorderError>()>;

    // 180 s at the encoder's 32 kbit/s, with room for the container's tables: reserved
    // at the start, so appends on the capture queue do not reallocate.
    static constexpr qsizetype captureCapBytes = 180 * 4000 + 64 * 1024;

    // The program's recording format, at the capture's 16 kHz mono, built in memory.
    static tl::expected<Encoder, AudioRecorderError> openInMemory();

    explicit M4ASink(Encoder encoder);
    void append(const AudioPCMBuffer& buffer);
    // Appends trailingSilenceMs of silence, flushes the encoder and closes the file: its
    // bytes, or why there are none. Later calls give the same failure.
    tl::expected<QByteArray, QString> finish(qint64 trailingSilenceMs);

private:
    const Encoder m_encoder;
};

// The frames between the microphone and the frame pump: keeps the newest `capacity` frames
// the pump has not taken; when full, the oldest is dropped and counted, with one error line
// at the queue's first drop. One consumer, awaiting next() on its own thread; once what it
// waits for is there it is woken with a queued call on its thread (posted straight to the
// live thread's loop when that is the thread), and only then: the pump asks for a batch's
// worth, so it wakes about ten times a second, not once a frame.
class LiveFrameQueue {
public:
    static constexpr std::size_t capacity = 2048;

    LiveFrameQueue() = default;
    LiveFrameQueue(const LiveFrameQueue&) = delete;
    LiveFrameQueue& operator=(const LiveFrameQueue&) = delete;

    // Any thread. Ignored once the queue has ended.
    void enqueue(QByteArray frame);
    // Ends the queue: the consumer still takes what is buffered, in order, then the end.
    void finish();
    bool isFinished() const;
    qint64 droppedCount() const;
    std::size_t bufferedCount() const;
    // The consumer's thread: the oldest frame if one is buffered, without waiting.
    std::optional<QByteArray> takeBuffered();

    // co_await queue.next(): the oldest frame, or nothing once the queue has ended and is
    // empty. It waits until at least `minimumBytes` are buffered (or the queue ends), so a
    // consumer that can use nothing smaller is not woken for every frame. Resumes on the
    // awaiting thread (an event loop must run there).
    auto next(qsizetype minimumBytes = 1)
    {
        struct Awaitable {
            LiveFrameQueue* queue;
            qsizetype minimumBytes;
            std::optional<QByteArray> value {};
            bool await_ready() const noexcept { return false; }
            bool await_suspend(std::coroutine_handle<> awaiting)
            {
                return queue->suspendForNext(this, minimumBytes, awaiting);
            }
            std::optional<QByteArray> await_resume() { return std::move(value); }
        };
        return Awaitable { this, std::max<qsizetype>(minimumBytes, 1) };
    }

private:
    struct Waiter {
        std::optional<QByteArray>* value = nullptr;
        qsizetype minimumBytes = 1;
        std::coroutine_handle<> awaiting;
        QPointer<QAbstractEventDispatcher> home;
        bool liveLoop = false; // home is the live thread's own loop, which takes calls directly
    };
    template <typename A> bool suspendForNext(A* awaitable, qsizetype minimumBytes, std::coroutine_handle<> awaiting)
    {
        return suspendFor(&awaitable->value, minimumBytes, awaiting);
    }
    bool suspendFor(std::optional<QByteArray>* value, qsizetype minimumBytes, std::coroutine_handle<> awaiting);
    // Under the lock: the oldest frame out of the buffer.
    QByteArray takeFront();
    static void wake(Waiter waiter, std::optional<QByteArray> value);

    const Logger m_log { LogCategory::liveCapture };
    mutable std::mutex m_mutex;
    std::deque<QByteArray> m_frames;
    qsizetype m_bufferedBytes = 0;
    bool m_finished = false;
    std::optional<Waiter> m_waiter;
    mutable std::mutex m_dropMutex;
    qint64 m_dropped = 0;
};

// Groups frames into batches of at least 100 ms (3200 bytes) for sending. Owned by one
// frame pump.
class PCMFrameBatcher {
public:
    static constexpr qsizetype batchBytes = 3200;

    // A batch once 3200 bytes or more are buffered (all of them); an empty frame gives nothing.
    std::optional<QByteArray> append(const QByteArray& frame);
    // The remainder, if any.
    std::optional<QByteArray> finish();
    // What the next batch still needs.
    qsizetype missingBytes() const { return std::max<qsizetype>(batchBytes - m_buffered.size(), 1); }

private:
    QByteArray takeBuffered();

    QByteArray m_buffered;
};

// Catch-up sending runs at most at 38400 bytes per second, 1.2 times real time.
namespace PCMStreamPacing {
inline constexpr double bytesPerSecond = 38400.0;
// The earliest time after the pump started at which a sender that has sent this many bytes
// may send again: ceil(bytes / 38400 s); 0 below one byte.
std::uint64_t minimumElapsedNanoseconds(qint64 bytesAlreadySent);
// The catch-up time still owed for the captured bytes, in whole milliseconds rounded up.
qint64 remainingCatchUpMilliseconds(qint64 capturedBytes, std::uint64_t pacingElapsedNanoseconds);
} // namespace PCMStreamPacing

namespace PCMEndBoundary {
// sampleRate × durationMs / 1000 silent samples (two zero bytes each); nothing for negative
// inputs. The capture sends 16000 Hz × 600 ms: 19200 zero bytes.
QByteArray linear16Silence(qint64 sampleRate, qint64 durationMs);
} // namespace PCMEndBoundary

// A microphone buffer as the live capture uses it: channel 0 only.
namespace LiveBufferConversion {
// 12 × RMS (summed in 32-bit floats, in sample order), clamped to [0, 1]; 0 for no float
// data, no samples or a level that is not a number.
float level(const AudioPCMBuffer& buffer);
// linear16 little-endian: 32767 × max(s, -1) for s < 1, truncated; 1 or more and NaN give
// 32767, so -1 gives -32767 and -32768 never occurs. Nothing for no data or no samples.
std::optional<QByteArray> pcm16(const AudioPCMBuffer& buffer);
} // namespace LiveBufferConversion

namespace WAVWrapper {
// A RIFF/WAVE image of 16-bit mono PCM followed by trailingSilenceMs of silence; the header's
// sizes count the silence.
QByteArray wrap(const QByteArray& pcm16, quint32 sampleRate, qint64 trailingSilenceMs);
} // namespace WAVWrapper

} // namespace quorvik

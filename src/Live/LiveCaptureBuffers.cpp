/*
 * Holds a capture's audio on its way from the recording side to its consumers, with the small
 * calculations that go with it. The sinks collect the whole recording, while LiveFrameQueue passes
 * frames to a single awaiting coroutine. Its enqueue() and finish() pick the frame to hand over
 * under the lock, then wake the waiter after releasing it, through the event loop of the waiter's
 * thread. The pacing, silence, level, sample and WAV functions keep no state; the batcher holds a
 * partial batch between calls.
 */
#include "Live/LiveCaptureBuffers.h"

#include "Live/LiveThreadDispatcher.h"

#include <QMetaObject>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace quorvik {

// --- PCMSink ---

void PCMSink::reserve(qsizetype bytes)
{
    std::lock_guard lock(m_mutex);
    m_data.reserve(bytes);
}

void PCMSink::append(const QByteArray& bytes)
{
    std::lock_guard lock(m_mutex);
    m_data.append(bytes);
}

QByteArray PCMSink::drain()
{
    QByteArray out;
    std::lock_guard lock(m_mutex);
    // The swap hands over the storage itself, so no audio is copied under the lock. The reserved
    // capacity leaves with it: a sink used again needs another reserve() to avoid reallocating.
    out.swap(m_data);
    return out;
}

// --- M4ASink ---

tl::expected<M4ASink::Encoder, AudioRecorderError> M4ASink::openInMemory()
{
    // The capture's own 16 kHz mono.
    return AACFileWriter::createInMemory(AACFileSettings {}, PCMInputFormat { 16000.0, 1 }, captureCapBytes);
}

M4ASink::M4ASink(Encoder encoder)
    : m_encoder(std::move(encoder))
{
}

void M4ASink::append(const AudioPCMBuffer& buffer)
{
    // A failure is latched by the encoder and reported by finish().
    (void)m_encoder->append(buffer);
}

tl::expected<QByteArray, QString> M4ASink::finish(qint64 trailingSilenceMs)
{
    constexpr qint64 rate = 16000;
    // In samples: 600 ms give 16000 * 600 / 1000 = 9600. A negative length counts as none.
    const qint64 silence = rate * std::max<qint64>(trailingSilenceMs, 0) / 1000;
    if (silence > 0)
        (void)m_encoder->append(AudioPCMBuffer { double(rate), { std::vector<float>(size_t(silence), 0.0f) } });
    if (const std::optional<QString> failure = m_encoder->finish())
        return tl::unexpected(*failure);
    if (std::optional<QByteArray> bytes = m_encoder->takeFileBytes())
        return std::move(*bytes);
    return tl::unexpected(QStringLiteral("the recording was handed over already"));
}

// --- LiveFrameQueue ---

void LiveFrameQueue::enqueue(QByteArray frame)
{
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return;
    m_bufferedBytes += frame.size();
    m_frames.push_back(std::move(frame));
    bool droppedOne = false;
    // The new frame is already in, so the 2049th pushes out the first. The byte count must shrink
    // with it, as waiters are woken by bytes, not frames.
    if (m_frames.size() > capacity) {
        m_bufferedBytes -= m_frames.front().size();
        m_frames.pop_front();
        droppedOne = true;
    }
    std::optional<Waiter> woken;
    std::optional<QByteArray> handed;
    // Taking the waiter out under the lock makes sure it is woken once. It is handed one frame,
    // not the whole minimum: asked for 3200 bytes with 640-byte frames, the fifth frame wakes it
    // with the first, and four stay buffered.
    if (m_waiter && m_bufferedBytes >= m_waiter->minimumBytes) {
        woken = std::exchange(m_waiter, std::nullopt);
        handed = takeFront();
    }
    // Waking and logging happen outside the lock, so they do not hold up other callers.
    lock.unlock();
    if (woken)
        wake(std::move(*woken), std::move(handed));
    if (!droppedOne)
        return;

    qint64 dropped = 0;
    {
        std::lock_guard dropLock(m_dropMutex);
        dropped = ++m_dropped;
    }
    if (dropped == 1)
        m_log.error(QStringLiteral("Live frame queue full at %1 frames — dropping oldest; the socket is not draining"),
            qint64(capacity));
}

void LiveFrameQueue::finish()
{
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return;
    m_finished = true;
    if (!m_waiter)
        return;
    // The consumer still takes what is buffered, however little, then the end.
    Waiter waiter = *std::exchange(m_waiter, std::nullopt);
    // Left empty, this tells the waiter that the queue has ended.
    std::optional<QByteArray> handed;
    if (!m_frames.empty())
        handed = takeFront();
    lock.unlock();
    wake(std::move(waiter), std::move(handed));
}

// Callers check first that a frame is buffered; front() on an empty deque is undefined.
QByteArray LiveFrameQueue::takeFront()
{
    QByteArray front = std::move(m_frames.front());
    m_frames.pop_front();
    m_bufferedBytes -= front.size();
    return front;
}

bool LiveFrameQueue::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

qint64 LiveFrameQueue::droppedCount() const
{
    std::lock_guard lock(m_dropMutex);
    return m_dropped;
}

std::size_t LiveFrameQueue::bufferedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}

std::optional<QByteArray> LiveFrameQueue::takeBuffered()
{
    std::lock_guard lock(m_mutex);
    if (m_frames.empty())
        return std::nullopt;
    return takeFront();
}

// Returning false lets the coroutine go on at once with the value set here; true leaves it
// suspended. The check and the registration share one lock, so a frame cannot slip in between them
// unnoticed.
bool LiveFrameQueue::suspendFor(
    std::optional<QByteArray>* value, qsizetype minimumBytes, std::coroutine_handle<> awaiting)
{
    std::lock_guard lock(m_mutex);
    if (!m_frames.empty() && (m_finished || m_bufferedBytes >= minimumBytes)) {
        *value = takeFront();
        return false;
    }
    if (m_finished) {
        value->reset();
        return false;
    }
    // Looked up here because this runs on the awaiting thread, while wake() runs on whichever
    // thread enqueues or finishes.
    QAbstractEventDispatcher* home = QAbstractEventDispatcher::instance(QThread::currentThread());
    m_waiter = Waiter { value, minimumBytes, awaiting, home, qobject_cast<LiveThreadDispatcher*>(home) != nullptr };
    return true;
}

// The value is stored before the resume is queued, because the coroutine reads it as soon as it
// runs. The pointer leads into the suspended coroutine's awaitable, so the coroutine must not be
// destroyed while it waits.
void LiveFrameQueue::wake(Waiter waiter, std::optional<QByteArray> value)
{
    *waiter.value = std::move(value);
    if (!waiter.home)
        return;
    if (waiter.liveLoop) {
        static_cast<LiveThreadDispatcher*>(waiter.home.data())->post([awaiting = waiter.awaiting] {
            awaiting.resume();
        });
        return;
    }
    QMetaObject::invokeMethod(
        waiter.home.data(), [awaiting = waiter.awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
}

// --- PCMFrameBatcher ---

std::optional<QByteArray> PCMFrameBatcher::append(const QByteArray& frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    // Room for the whole batch at once, not regrown frame by frame.
    if (m_buffered.isEmpty())
        m_buffered.reserve(std::max(batchBytes, frame.size()) + frame.size());
    m_buffered.append(frame);
    // Batches are not cut to size: 3000 bytes buffered plus a frame of 640 go out as 3640.
    if (m_buffered.size() < batchBytes)
        return std::nullopt;
    return takeBuffered();
}

std::optional<QByteArray> PCMFrameBatcher::finish()
{
    if (m_buffered.isEmpty())
        return std::nullopt;
    return takeBuffered();
}

QByteArray PCMFrameBatcher::takeBuffered()
{
    QByteArray out;
    out.swap(m_buffered);
    return out;
}

// --- Pacing, boundary, WAV ---

std::uint64_t PCMStreamPacing::minimumElapsedNanoseconds(qint64 bytesAlreadySent)
{
    if (bytesAlreadySent < 1)
        return 0;
    // Rounded up so that the rate is not exceeded: 3200 bytes give 83333334 ns.
    return std::uint64_t(std::ceil(double(bytesAlreadySent) / bytesPerSecond * 1000000000.0));
}

qint64 PCMStreamPacing::remainingCatchUpMilliseconds(qint64 capturedBytes, std::uint64_t pacingElapsedNanoseconds)
{
    const std::uint64_t floor = minimumElapsedNanoseconds(capturedBytes);
    // Compared before subtracting, as the unsigned difference would wrap round to a huge wait.
    if (floor <= pacingElapsedNanoseconds)
        return 0;
    // Adding 999999 rounds up: for 38400 bytes after 900000001 ns, 99999999 ns remain and give 100
    // ms.
    return qint64((floor - pacingElapsedNanoseconds + 999999) / 1000000);
}

QByteArray PCMEndBoundary::linear16Silence(qint64 sampleRate, qint64 durationMs)
{
    if (sampleRate <= 0 || durationMs <= 0)
        return {};
    // Divided into whole samples before doubling, so the length stays even: 11025 Hz for 1 ms
    // gives 11 samples, 22 bytes.
    return QByteArray(qsizetype(sampleRate * durationMs / 1000 * 2), '\0');
}

float LiveBufferConversion::level(const AudioPCMBuffer& buffer)
{
    const qsizetype n = buffer.frameLength();
    if (!buffer.hasFloatData() || n == 0)
        return 0.0f;
    float sum = 0.0f;
    for (const float s : buffer.channels.front())
        sum += s * s;
    // An RMS of 0.05 gives 0.6; from about 0.083 upwards the level is capped at 1.
    const float level = 12.0f * std::sqrt(sum / float(n));
    if (!(level > 0.0f)) // negative or not a number
        return 0.0f;
    return std::min(level, 1.0f);
}

std::optional<QByteArray> LiveBufferConversion::pcm16(const AudioPCMBuffer& buffer)
{
    const qsizetype n = buffer.frameLength();
    if (!buffer.hasFloatData() || n == 0)
        return std::nullopt;
    // Sized from frameLength() and filled from channel 0, so the two must agree: the loop writes
    // two bytes for each sample there.
    QByteArray out(n * 2, Qt::Uninitialized);
    char* at = out.data();
    for (const float s : buffer.channels.front()) {
        // `s < 1` is false for NaN too.
        const qint16 v = s < 1.0f ? qint16(32767.0f * std::max(s, -1.0f)) : qint16(32767);
        // A sample of 0.5 becomes 16383 and is stored as the bytes FF 3F on any host.
        qToLittleEndian(v, at);
        at += 2;
    }
    return out;
}

QByteArray WAVWrapper::wrap(const QByteArray& pcm16, quint32 sampleRate, qint64 trailingSilenceMs)
{
    const qint64 silenceSamples = qint64(sampleRate) * std::max<qint64>(trailingSilenceMs, 0) / 1000;
    // Two bytes a sample; the sizes in the header and the padding at the end both come from this
    // sum.
    const qint64 payload = pcm16.size() + 2 * std::max<qint64>(silenceSamples, 0);
    QByteArray out;
    out.reserve(qsizetype(44 + payload));
    const auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 + payload - 8.
    u32(quint32(payload + 36));
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    // Length of the format fields that follow, up to the bits per sample.
    u32(16);
    // Format 1 is uncompressed PCM; the next 1 is the channel count.
    u16(1);
    u16(1);
    u32(sampleRate);
    // Bytes per second, then bytes per sample frame and bits per sample: all three follow from
    // 16-bit mono and must change together.
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    out.append("data", 4);
    u32(quint32(payload));
    out.append(pcm16);
    // Zero bytes are silence in signed 16-bit PCM.
    out.append(QByteArray(qsizetype(payload - pcm16.size()), '\0'));
    return out;
}

} // namespace quorvik

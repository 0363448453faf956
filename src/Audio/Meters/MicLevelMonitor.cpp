/*
 * Measures the loudness of a microphone and publishes it as a level from 0 to 1, together with a
 * running state. The stream is opened, replaced and closed only in work given to m_queue, while
 * levels and failures come back through Relay::post to the application object's thread. Every
 * start that gets past its first check and every stop takes a new generation number. Posted work
 * and resumed starts compare theirs with the current one and give way when it has moved on.
 */
#include "Audio/Meters/MicLevelMonitor.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>
#include <cstring>

namespace quorvik {

// Callbacks hold this shared object rather than the monitor, so they can still run after the
// monitor is destroyed.
struct MicLevelMonitor::Relay {
    QPointer<MicLevelMonitor> monitor;

    static void post(const std::shared_ptr<Relay>& relay, std::function<void(MicLevelMonitor&)> work)
    {
        // The application object is the target because the monitor may be gone by now; its pointer
        // is looked at only when the work runs, not when it is posted.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [relay, work = std::move(work)] {
                if (MicLevelMonitor* m = relay->monitor.data())
                    work(*m);
            },
            Qt::QueuedConnection);
    }
};

MicLevelMonitor::MicLevelMonitor(AudioInput& input, UserDefaults& defaults, Clock clock, QObject* parent)
    : QObject(parent)
    , m_input(input)
    , m_devices(input, defaults)
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    , m_relay(std::make_shared<Relay>())
{
    m_relay->monitor = this;
}

MicLevelMonitor::~MicLevelMonitor()
{
    // Cleared first, so work already posted finds no monitor and does nothing.
    m_relay->monitor = nullptr;
    // Waits for the queue, because blocks queued earlier use this object's members.
    m_queue.sync([this] {
        if (m_stream)
            m_stream->stop();
        m_stream.reset();
    });
}

void MicLevelMonitor::setLevel(float level)
{
    if (m_level == level)
        return;
    m_level = level;
    emit levelChanged();
}

void MicLevelMonitor::setState(MicState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

// Gives the RMS of the first channel on a scale where -60 dB is 0 and full scale is 1, or nothing
// for a buffer or format it cannot read. An RMS of 0.1 is -20 dB, which gives (-20 + 60) / 60,
// about 0.67.
std::optional<float> MicLevelMonitor::level(const CapturedAudioBuffer& buffer)
{
    if (!buffer.valid || !buffer.dataReady || !buffer.format || !buffer.data)
        return std::nullopt;
    const AudioStreamDescription& f = *buffer.format;
    const QByteArray& bytes = *buffer.data;
    if (f.formatID != AudioStreamDescription::linearPCM || f.bytesPerFrame == 0 || bytes.isEmpty())
        return std::nullopt;
    const quint32 channels = std::max<quint32>(f.channelsPerFrame, 1);
    // With a single channel both layouts are the same, so the flag matters only from two channels
    // up.
    if (channels > 1 && (f.formatFlags & AudioStreamDescription::nonInterleavedFlag))
        return std::nullopt;
    enum class Kind { u8, s16, s32, f32 } kind;
    const bool isFloat = f.formatFlags & AudioStreamDescription::floatFlag;
    const bool isSigned = f.formatFlags & AudioStreamDescription::signedIntegerFlag;
    if (isFloat && f.bitsPerChannel == 32)
        kind = Kind::f32;
    else if (!isFloat && isSigned && f.bitsPerChannel == 16)
        kind = Kind::s16;
    else if (!isFloat && isSigned && f.bitsPerChannel == 32)
        kind = Kind::s32;
    else if (!isFloat && !isSigned && f.bitsPerChannel == 8)
        kind = Kind::u8;
    else
        return std::nullopt;
    const quint32 bytesPerSample = f.bitsPerChannel / 8;
    // Keeps each sample read inside its frame: 16-bit stereo needs at least 4 bytes per frame.
    if (f.bytesPerFrame < bytesPerSample * channels)
        return std::nullopt;
    // The division leaves out an incomplete last frame: 1027 bytes at 4 per frame make 256 frames.
    const qsizetype frames = bytes.size() / qsizetype(f.bytesPerFrame);
    if (frames < 1)
        return std::nullopt;

    float sum = 0;
    const char* data = bytes.constData();
    for (qsizetype i = 0; i < frames; ++i) {
        const char* at = data + i * qsizetype(f.bytesPerFrame); // the first channel's sample
        float v = 0;
        switch (kind) {
        case Kind::u8:
            // Unsigned samples rest at 128, so 0 becomes -1 and 255 about 0.99.
            v = (float(quint8(*at)) - 128.0f) / 128.0f;
            break;
        case Kind::s16: {
            qint16 x;
            // Copied rather than cast, as the address need not be aligned for the sample type.
            std::memcpy(&x, at, sizeof x);
            v = float(x) / 32768.0f;
            break;
        }
        case Kind::s32: {
            qint32 x;
            std::memcpy(&x, at, sizeof x);
            v = float(double(x) / 2147483648.0);
            break;
        }
        case Kind::f32:
            std::memcpy(&v, at, sizeof v);
            break;
        }
        sum += v * v;
    }
    float rms = std::sqrt(sum / float(frames));
    // Keeps log10 away from zero; written as a negation so that a NaN from float samples also ends
    // up at the floor, which gives level 0.
    if (!(rms > 1e-6f))
        rms = 1e-6f;
    float value = (20.0f * std::log10(rms) + 60.0f) / 60.0f;
    if (!(value >= 0))
        value = 0;
    if (value > 1)
        value = 1;
    return value;
}

QCoro::Task<> MicLevelMonitor::start()
{
    // A start still waiting for the queue counts, unless a stop has overtaken it.
    if (m_state == MicState::running || m_startingGeneration == m_generation)
        co_return;
    // From here on, levels and errors posted by an earlier run are outdated.
    const quint64 generation = ++m_generation;
    std::optional<AudioInputDeviceInfo> device = m_devices.selectedCaptureDevice(QStringLiteral("mic-monitor"));
    if (!device)
        device = m_input.defaultDevice();
    if (!device || !device->isMicrophone) {
        m_log.error(QStringLiteral("No audio capture device available"));
        setState(MicState::error);
        co_return;
    }

    // Marks this start as waiting, so another start() returns early until the open has finished or
    // a stop has moved the generation on.
    m_startingGeneration = generation;
    const std::shared_ptr<Relay> relay = m_relay;
    const AudioInputDeviceInfo chosen = *device;
    auto open = [this, chosen, relay, generation]() {
        if (m_stream) {
            m_stream->stop();
            m_stream.reset();
        }
        auto opened = m_input.openUnconverted(chosen, [relay, generation](const CapturedAudioBuffer& buffer) {
            if (const auto v = level(buffer))
                Relay::post(relay, [v = *v, generation](MicLevelMonitor& m) { m.publish(v, generation); });
        });
        if (!opened)
            return std::optional<QString>(opened.error());
        // The stream is stored and its signals are connected before it starts, so trouble during
        // the start is reported too.
        m_stream = std::move(*opened);
        const auto report = [relay, generation](const QString& detail) {
            Relay::post(relay, [detail, generation](MicLevelMonitor& m) { m.handleRuntimeError(detail, generation); });
        };
        // Direct: each runs on the thread that reports the trouble and only posts.
        QObject::connect(m_stream.get(), &AudioCaptureStream::runtimeError, report);
        QObject::connect(m_stream.get(), &AudioCaptureStream::deviceLost,
            [report] { report(QStringLiteral("the microphone was disconnected")); });
        m_stream->start();
        return std::optional<QString>();
    };
    // Named, not a temporary of the co_await: g++ 12 destroys temporaries with
    // non-trivial members of a co_await expression twice.
    auto opening = m_queue.run(std::move(open));
    const std::optional<QString> failure = co_await opening;
    // Must come before any member is used; the relay is a local copy and outlives the monitor.
    if (!relay->monitor)
        co_return; // destroyed meanwhile; its destructor closed the stream on the queue
    // Only the start's own mark is cleared. If start 1 is overtaken by stop 2 and start 3, the
    // mark is 3 when the first one resumes, and it has to stay.
    if (m_startingGeneration == generation)
        m_startingGeneration.reset();
    if (generation != m_generation)
        co_return; // stopped while waiting: the stop, queued behind the open, closed it
    if (failure) {
        m_log.error(QStringLiteral("Session setup failed: %1"), *failure);
        setState(m_input.authorization() == MicrophoneAuthorization::denied ? MicState::denied : MicState::error);
        co_return;
    }
    // The first level of this run is not held back by the time of the last one before it.
    m_lastPublish.reset();
    setState(MicState::running);
    m_log.info(QStringLiteral("Capture session started"));
}

void MicLevelMonitor::publish(float level, quint64 generation)
{
    if (generation != m_generation)
        return;
    const auto now = m_clock();
    if (m_lastPublish && now - *m_lastPublish < publishInterval)
        return;
    // Only a published level moves the time; if dropped ones did too, a steady flow of buffers
    // could hold back the level for good.
    m_lastPublish = now;
    setLevel(level);
}

void MicLevelMonitor::handleRuntimeError(const QString& detail, quint64 generation)
{
    if (generation != m_generation)
        return; // from an earlier start
    m_log.error(QStringLiteral("Runtime error: %1"), detail.isEmpty() ? QStringLiteral("unknown") : detail);
    // stop() comes first because it sets the state to idle, which the next line replaces. It also
    // moves the generation on, so a second report from the same stream is ignored.
    stop();
    setState(m_input.authorization() == MicrophoneAuthorization::denied ? MicState::denied : MicState::error);
}

void MicLevelMonitor::stop()
{
    ++m_generation;
    // Closing is left to the queue, so the caller does not wait for it, and it runs after an open
    // that was queued earlier.
    m_queue.async([this] {
        if (m_stream) {
            m_stream->stop();
            m_stream.reset();
        }
    });
    // Levels already posted carry the old generation and cannot overwrite this zero.
    setLevel(0);
    setState(MicState::idle);
    m_log.info(QStringLiteral("Capture session stopped"));
}

} // namespace quorvik

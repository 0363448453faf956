/*
 * Opens a microphone stream on a serial queue, routes its buffers through the sink and its
 * troubles through the failure state, and closes both again when the capture stops. start()
 * configures first, then opens a generation with a fresh id, connects the trouble signals, arms
 * the sink and queues the stream's start. stop() cuts delivery at once, while stopAfterTail()
 * waits, lets queued buffers through and only then ends the generation. The stream stays attached
 * after a stop, so the next start on the same device reuses it. Coroutines keep a copy of m_alive
 * and check it after a wait before they touch members.
 */
#include "Audio/MicCaptureSession.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace quorvik {

namespace {
using SteadyClock = std::chrono::steady_clock;

qint64 elapsedMs(SteadyClock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count();
}

// A precise timer: a coarse one may end a 150 ms tail anywhere from 143 to 157 ms.
QCoro::Task<> timerSleep(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}
} // namespace

MicCaptureSession::MicCaptureSession(QString context, AudioInput& input, UserDefaults& defaults, Sleep sleep)
    : m_context(std::move(context))
    , m_input(input)
    , m_devices(input, defaults)
    , m_sleep(sleep ? std::move(sleep) : Sleep(timerSleep))
    , m_queue(QStringLiteral("com.quorvik.mic-capture.") + m_context)
{
}

MicCaptureSession::~MicCaptureSession()
{
    *m_alive = false;
    // Observers and sink callbacks go before the stream, so trouble reported while it is torn down
    // finds no observer left.
    removeFailureObservers();
    m_sink->end();
    // The stream belongs to the queue's thread; everything queued before runs first.
    m_queue.sync([this] { m_stream.reset(); });
}

MicCaptureSession::Configuration MicCaptureSession::configure(const QString& savedUniqueID)
{
    auto device = m_devices.captureDevice(savedUniqueID, m_context);
    if (!device)
        device = m_input.defaultDevice();
    if (!device || !device->isMicrophone) {
        m_log.error(QStringLiteral("[%1] no microphone available"), m_context);
        return tl::unexpected(MicCaptureError::noDevice());
    }
    // Already attached to that device: nothing to change, nothing to verify.
    if (m_stream && m_stream->deviceUniqueID() == device->uniqueID)
        return Configured { *device, m_stream.get() };

    // Held weakly, so the stream's callback neither keeps the sink alive nor uses it once the
    // session has let go of it.
    std::weak_ptr<MicBufferSink> sink = m_sink;
    auto opened = m_input.open(*device, [sink](const CapturedAudioBuffer& buffer) {
        if (auto s = sink.lock())
            s->deliver(buffer);
    });
    if (!opened) {
        m_log.error(QStringLiteral("[%1] could not open '%2': %3"), m_context, device->name, opened.error());
        return tl::unexpected(MicCaptureError::configurationFailed());
    }
    // The old stream is stopped only after the new one has opened, so a failed open leaves
    // m_stream as it was.
    if (m_stream && m_stream->isRunning())
        m_stream->stop();
    m_stream = std::move(*opened);
    m_devices.verifyActiveDevice(m_stream.get(), *device, m_context);
    return Configured { *device, m_stream.get() };
}

QCoro::Task<MicCaptureSession::Configuration> MicCaptureSession::runConfiguration()
{
    const QString saved = m_devices.selectedUniqueID(); // settings are read on the main thread
    const std::shared_ptr<bool> alive = m_alive;
    auto configuring = m_queue.run([this, saved] { return configure(saved); });
    Configuration result = co_await configuring;
    if (!*alive)
        co_return result;
    // Set here rather than in configure(), which runs on the queue, because activeDeviceName()
    // reads it without a lock. A failed configuration keeps the previous name.
    if (result)
        m_activeDeviceName = result->device.name;
    co_return result;
}

QCoro::Task<> MicCaptureSession::prewarm()
{
    if (m_input.authorization() != MicrophoneAuthorization::authorized) {
        m_log.info(QStringLiteral("[%1] prewarm skipped — mic permission not granted yet"), m_context);
        co_return;
    }
    const auto started = SteadyClock::now();
    const std::shared_ptr<bool> alive = m_alive;
    auto configuring = runConfiguration();
    const Configuration configured = co_await configuring;
    if (!*alive)
        co_return;
    if (configured) {
        m_log.info(
            QStringLiteral("[%1] pre-warmed on '%2' in %3 ms"), m_context, configured->device.name, elapsedMs(started));
    } else {
        m_log.error(QStringLiteral("[%1] prewarm failed (%2) — the next recording will configure on demand"), m_context,
            configured.error().description());
    }
}

QCoro::Task<tl::expected<void, MicCaptureError>> MicCaptureSession::start(
    FailureHandler onFailure, BufferHandler onBuffer)
{
    m_gate.willStart();
    const auto configStarted = SteadyClock::now();
    const std::shared_ptr<bool> alive = m_alive;
    auto configuring = runConfiguration();
    const Configuration configured = co_await configuring;
    if (!*alive)
        co_return tl::unexpected(MicCaptureError::interrupted());
    if (!configured)
        co_return tl::unexpected(configured.error());
    const qint64 configMs = elapsedMs(configStarted);

    const QUuid generation = QUuid::createUuid();
    m_captureGeneration = generation;
    // Order matters: record() drops errors until the generation is open, so this comes before the
    // observers, and the sink is armed before the stream's start is queued because it drops
    // buffers while it has no callbacks.
    m_failureState->begin(generation, std::move(onFailure));
    const auto publish = makeFailurePublisher(generation);
    installFailureObservers(*configured, publish);
    m_sink->begin(
        std::move(onBuffer),
        [publish](const QString& message) { publish(MicCaptureError::sampleDeliveryFailed(message)); }, &m_log,
        m_context);
    m_gate.didStart();

    const QString deviceName = configured->device.name;
    // The caller gets success once the start is queued, not once the stream runs; trouble from
    // then on comes through onFailure. The lambda may use the session because the destructor waits
    // for the queue.
    m_queue.async([this, deviceName, configMs] {
        const auto started = SteadyClock::now();
        if (m_stream)
            m_stream->start();
        m_log.info(
            QStringLiteral("[%1] capture started on '%2' → %3 Hz mono float32 (config %4 ms, startRunning %5 ms)"),
            m_context, deviceName, 16000, configMs, elapsedMs(started));
    });
    co_return {};
}

std::function<void(const MicCaptureError&)> MicCaptureSession::makeFailurePublisher(const QUuid& generation) const
{
    // Captures copies and the shared state but not the session, so a signal on another thread can
    // finish its report while the session goes away. record() returns a handler for the first
    // error only, which keeps log line and callback to one each per generation.
    return [state = m_failureState, log = m_log, context = m_context, generation](const MicCaptureError& error) {
        const auto handler = state->record(error, generation);
        if (!handler)
            return;
        log.error(QStringLiteral("[%1] %2"), context, error.description());
        handler(error);
    };
}

void MicCaptureSession::installFailureObservers(
    const Configured& configured, const std::function<void(const MicCaptureError&)>& publish)
{
    removeFailureObservers();
    // Direct connections: each observer runs on the thread that reports the trouble.
    AudioCaptureStream* stream = configured.stream;
    const QString deviceID = configured.device.uniqueID;
    const QString deviceName = configured.device.name;
    m_failureObservers.append(
        QObject::connect(stream, &AudioCaptureStream::runtimeError, [publish](const QString& detail) {
            publish(MicCaptureError::runtimeFailure(detail.isEmpty() ? QStringLiteral("unknown error") : detail));
        }));
    m_failureObservers.append(QObject::connect(
        stream, &AudioCaptureStream::interrupted, [publish] { publish(MicCaptureError::interrupted()); }));
    m_failureObservers.append(QObject::connect(
        &m_input, &AudioInput::deviceDisconnected, [publish, deviceID](const AudioInputDeviceInfo& device) {
            if (device.uniqueID == deviceID)
                publish(MicCaptureError::deviceDisconnected(device.name));
        }));
    // May report the same unplugging as the signal above; record() lets only the first through.
    m_failureObservers.append(QObject::connect(stream, &AudioCaptureStream::deviceLost,
        [publish, deviceName] { publish(MicCaptureError::deviceDisconnected(deviceName)); }));
}

void MicCaptureSession::removeFailureObservers()
{
    for (const QMetaObject::Connection& c : std::as_const(m_failureObservers))
        QObject::disconnect(c);
    m_failureObservers.clear();
}

std::optional<MicCaptureError> MicCaptureSession::closeGeneration()
{
    std::optional<MicCaptureError> result;
    // The failure is fetched before the id is cleared, since end() answers only to the matching
    // id. With no open generation the result is empty.
    if (m_captureGeneration)
        result = m_failureState->end(*m_captureGeneration);
    m_captureGeneration.reset();
    removeFailureObservers();
    return result;
}

std::optional<MicCaptureError> MicCaptureSession::stop()
{
    // Disarmed here on the calling thread, so buffers delivered while the stop below waits in the
    // queue are dropped.
    m_sink->end();
    const bool wasCapturing = m_gate.stopNow();
    m_queue.async([this] {
        if (m_stream && m_stream->isRunning())
            m_stream->stop();
    });
    auto result = closeGeneration();
    if (wasCapturing)
        m_log.info(QStringLiteral("[%1] capture stopped"), m_context);
    return result;
}

QCoro::Task<> MicCaptureSession::detachBehindQueuedDeliveries()
{
    auto detaching = m_queue.run([this] {
        // Runs behind every buffer queued so far; what the stream holds goes out first.
        if (m_stream)
            m_stream->deliverPending();
        // Disarming before deliverPending() would lose the last samples; disarming before the
        // stream's stop shuts out whatever stopping might still deliver.
        m_sink->end();
        if (m_stream && m_stream->isRunning())
            m_stream->stop();
    });
    co_await detaching;
}

QCoro::Task<std::optional<MicCaptureError>> MicCaptureSession::stopAfterTail(std::chrono::milliseconds tail)
{
    if (m_failureState->lastFailure())
        co_return stop();
    const auto ticket = m_gate.tailTicket();
    if (!ticket)
        co_return stop();

    const auto tailStarted = SteadyClock::now();
    const std::shared_ptr<bool> alive = m_alive;
    auto sleeping = m_sleep(tail);
    co_await sleeping;
    if (!*alive)
        co_return std::nullopt;
    const qint64 tailMs = elapsedMs(tailStarted);
    // The claim settles who ends the capture. When it fails, the empty result does not mean there
    // was no failure: a stop() during the tail has already returned it to its own caller.
    if (!m_gate.claimTail(*ticket)) {
        m_log.info(
            QStringLiteral("[%1] tail superseded after %2 ms — a stop or restart during it already owns the session"),
            m_context, tailMs);
        co_return std::nullopt;
    }
    const auto drainStarted = SteadyClock::now();
    auto detaching = detachBehindQueuedDeliveries();
    co_await detaching;
    if (!*alive)
        co_return std::nullopt;
    // Closed only after the drain, so a delivery failure in one of the last buffers is still
    // recorded and returned.
    auto result = closeGeneration();
    m_log.info(QStringLiteral("[%1] capture stopped after %2 ms tail (drain %3 ms)"), m_context, tailMs,
        elapsedMs(drainStarted));
    co_return result;
}

} // namespace quorvik

#include "OnDevice/Parakeet/ParakeetDictationCapture.h"

#include "Audio/MicCaptureSession.h"
#include "OnDevice/OnDeviceCaptureLevel.h"
#include "OnDevice/Parakeet/ParakeetTranscribeBudget.h"

#include <QCoreApplication>
#include <QPointer>

namespace quorvik {

// What the microphone's threads hold of the capture: a pointer that the main thread
// reads, so that a delivery after the capture is gone does nothing.
struct ParakeetDictationCapture::Relay {
    QPointer<ParakeetDictationCapture> capture;

    static void post(const std::shared_ptr<Relay>& relay, std::function<void(ParakeetDictationCapture&)> work)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [relay, work = std::move(work)] {
                if (ParakeetDictationCapture* c = relay->capture.data())
                    work(*c);
            },
            Qt::QueuedConnection);
    }
};

namespace {

qint64 elapsedMs(ContinuousInstant from, ContinuousInstant to)
{
    return std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

} // namespace

ParakeetDictationCapture::ParakeetDictationCapture(std::shared_ptr<ParakeetTranscriber> transcriber, Options options)
    : m_transcriber(std::move(transcriber))
    , m_options(std::move(options))
    , m_relay(std::make_shared<Relay>())
{
    m_relay->capture = this;
    if (!m_options.clock)
        m_options.clock = [] { return ContinuousClock::now(); };
    if (!m_options.deadlineTimer)
        m_options.deadlineTimer = ParakeetDeadline::poolTimer();
}

ParakeetDictationCapture::~ParakeetDictationCapture()
{
    m_relay->capture = nullptr;
}

QCoro::Task<tl::expected<void, OnDeviceEngineError>> ParakeetDictationCapture::start(
    std::shared_ptr<MicCaptureSession> session, Callbacks callbacks)
{
    const QPointer<ParakeetDictationCapture> self(this);
    m_callbacks = std::move(callbacks);
    m_session = session;

    const auto throttle
        = std::make_shared<LevelThrottle>(std::chrono::duration<double>(1.0 / 30.0), m_options.levelClock);
    const auto coalescer = std::make_shared<LevelUpdateCoalescer>();
    const auto accumulator = m_accumulator;
    const auto relay = m_relay;
    auto onBuffer = [accumulator, throttle, coalescer, relay](AudioPCMBuffer buffer) {
        accumulator->append(buffer);
        if (!throttle->shouldPublish())
            return;
        if (!coalescer->submit(OnDeviceCaptureLevel::indicatorLevel(buffer)))
            return;
        const std::weak_ptr<LevelUpdateCoalescer> weakCoalescer = coalescer;
        Relay::post(relay, [weakCoalescer](ParakeetDictationCapture& capture) {
            if (const auto c = weakCoalescer.lock())
                capture.deliverLevel(c->takeLatest());
        });
    };
    auto onFailure = [relay](const MicCaptureError& error) {
        Relay::post(relay, [error](ParakeetDictationCapture& capture) { capture.handleFailure(error); });
    };

    auto starting = session->start(std::move(onFailure), std::move(onBuffer));
    const auto started = co_await starting;
    if (!self)
        co_return tl::unexpected(OnDeviceEngineError::engineFailed(QStringLiteral("capture gone")));
    std::optional<MicCaptureError> failure;
    if (!started)
        failure = started.error();
    else if (session->lastFailure())
        failure = session->lastFailure();
    if (failure) {
        auto cancelling = cancel();
        co_await cancelling;
        co_return tl::unexpected(OnDeviceEngineError::engineFailed(failure->description()));
    }
    m_log.info(QStringLiteral("Parakeet dictation started on '%1'"), session->activeDeviceName());
    co_return tl::expected<void, OnDeviceEngineError> {};
}

void ParakeetDictationCapture::deliverLevel(float level)
{
    if (m_cancelled || !m_callbacks.onLevel)
        return;
    m_callbacks.onLevel(level);
}

void ParakeetDictationCapture::handleFailure(const MicCaptureError& error)
{
    if (m_cancelled || m_captureFailure)
        return;
    m_captureFailure = error;
    m_log.error(QStringLiteral("Parakeet microphone failed: %1"), error.description());
    if (m_callbacks.onFailure)
        m_callbacks.onFailure();
}

QCoro::Task<ParakeetStopResult> ParakeetDictationCapture::finish()
{
    const QPointer<ParakeetDictationCapture> self(this);
    std::optional<MicCaptureError> stopFailure;
    if (const auto session = m_session) {
        auto stopping = session->stopAfterTail(micTail);
        stopFailure = co_await stopping;
        if (!self)
            co_return ParakeetStopResult {};
        m_session.reset();
    }
    const std::optional<MicCaptureError> failure = stopFailure ? stopFailure : m_captureFailure;
    ParakeetAudioAccumulator::Capture drained = m_accumulator->drain();

    ParakeetStopResult result;
    result.transcription = ParakeetTranscription::skipped();
    if (!failure && !m_cancelled) {
        if (drained.samples.empty()) {
            result.transcription = ParakeetTranscription::transcribed({});
        } else {
            const ContinuousInstant started = m_options.clock();
            auto transcribing = transcribe(std::move(drained.samples));
            result.transcription = co_await transcribing;
            if (!self)
                co_return ParakeetStopResult {};
            result.recognitionMs = elapsedMs(started, m_options.clock());
        }
    }
    m_callbacks.onLevel = nullptr;
    result.speech = drained.speech;
    result.captureFailure = failure;
    result.retainedPCM = std::move(drained.pcm16);
    co_return result;
}

QCoro::Task<OnDeviceStopResult> ParakeetDictationCapture::finishOnDevice()
{
    auto finishing = finish();
    ParakeetStopResult result = co_await finishing;
    co_return OnDeviceStopResult { std::move(result) };
}

QCoro::Task<ParakeetTranscription> ParakeetDictationCapture::transcribe(std::vector<float> samples)
{
    const QPointer<ParakeetDictationCapture> self(this);
    const qint64 count = qint64(samples.size());
    const auto budget = ParakeetTranscribeBudget::budget(count);
    const qint64 audioMs = count * 1000 / 16000;
    const ContinuousInstant started = m_options.clock();
    const auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
    const std::shared_ptr<ParakeetTranscriber> transcriber = m_transcriber;
    auto operation
        = [shared, transcriber](const ParakeetCancelFlag& cancel) { return transcriber->transcribe(*shared, cancel); };
    auto racing = ParakeetDeadline::run(budget, std::move(operation), m_options.deadlineTimer);
    ParakeetTranscription outcome = co_await racing;
    if (!self)
        co_return outcome;
    const qint64 elapsed = elapsedMs(started, m_options.clock());
    switch (outcome.kind) {
    case ParakeetTranscription::Kind::text:
        m_log.info(QStringLiteral("⏱ Parakeet transcribe: %1 ms for %2 ms of audio (%3 chars)"), elapsed, audioMs,
            qint64(outcome.message.size()));
        break;
    case ParakeetTranscription::Kind::failed:
        m_log.error(QStringLiteral("Parakeet transcribe failed after %1 ms: %2"), elapsed, outcome.message);
        break;
    case ParakeetTranscription::Kind::timedOut:
        m_log.error(QStringLiteral("Parakeet transcribe exceeded its %1 budget for %2 ms of audio"),
            ParakeetTranscribeBudget::describe(budget), audioMs);
        break;
    case ParakeetTranscription::Kind::skipped:
        break;
    }
    co_return outcome;
}

QCoro::Task<> ParakeetDictationCapture::cancel()
{
    m_cancelled = true;
    if (m_session)
        m_session->stop(); // a failure now is of no interest: everything is dropped
    m_session.reset();
    [[maybe_unused]] const auto dropped = m_accumulator->drain();
    m_callbacks.onLevel = nullptr;
    co_return;
}

} // namespace quorvik

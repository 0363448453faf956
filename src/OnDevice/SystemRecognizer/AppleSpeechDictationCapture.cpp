#include "OnDevice/SystemRecognizer/AppleSpeechDictationCapture.h"

#include "Audio/MicCaptureSession.h"
#include "Audio/MicLevelScale.h"
#include "OnDevice/OnDeviceCaptureLevel.h"
#include "OnDevice/SystemRecognizer/AppleSpeechTranscript.h"
#include "Utilities/FireAndForget.h"

#include <QCoreApplication>
#include <QCoroSignal>

namespace quorvik {

namespace {

// Runs on the main thread, from whichever thread calls.
template <typename F> void onMainThread(F work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

AppleSpeechDictationCapture::AppleSpeechDictationCapture(
    QString locale, SpeechRecognizer& recognizer, Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_locale(std::move(locale))
    , m_recognizer(recognizer)
    , m_collaborators(std::move(collaborators))
{
    if (!m_collaborators.sleep)
        m_collaborators.sleep = continuousSleep();
    if (!m_collaborators.clock)
        m_collaborators.clock = [] { return ContinuousClock::now(); };
}

AppleSpeechDictationCapture::~AppleSpeechDictationCapture()
{
    *m_alive = false;
}

QCoro::Task<tl::expected<void, OnDeviceEngineError>> AppleSpeechDictationCapture::start(
    std::shared_ptr<MicCaptureSession> session, Callbacks callbacks)
{
    const std::shared_ptr<bool> alive = m_alive;
    using Result = tl::expected<void, OnDeviceEngineError>;
    m_onLevel = std::move(callbacks.onLevel);
    m_onSpeech = std::move(callbacks.onSpeech);
    m_onFailure = std::move(callbacks.onFailure);

    std::shared_ptr<SpeechAnalyzer> analyzer = m_recognizer.makeAnalyzer(m_locale);
    auto asking = analyzer->bestAvailableAudioFormat(SpeechAudioFormat::microphone());
    const std::optional<SpeechAudioFormat> format = co_await asking;
    if (!*alive)
        co_return Result(tl::unexpect, OnDeviceEngineError::engineFailed(noCompatibleFormatText));
    if (!format)
        co_return Result(tl::unexpect, OnDeviceEngineError::engineFailed(noCompatibleFormatText));

    m_feeder = std::make_shared<AppleSpeechAudioFeeder>(SpeechAudioFormat::microphone(), *format);
    m_session = session;
    auto micStarting = startMic(session, m_feeder);
    const tl::expected<void, MicCaptureError> micStarted = co_await micStarting;
    if (!*alive)
        co_return Result(tl::unexpect, OnDeviceEngineError::engineFailed(cancelledWhileStartingText));
    std::optional<MicCaptureError> micError;
    if (!micStarted)
        micError = micStarted.error();
    else if (session->lastFailure())
        micError = session->lastFailure();
    if (micError) {
        auto cancelling = cancel();
        co_await cancelling;
        co_return Result(tl::unexpect, OnDeviceEngineError::engineFailed(micError->description()));
    }
    // A cancel that came while the microphone started has stopped it already.
    if (m_cancelled)
        co_return Result(tl::unexpect, OnDeviceEngineError::engineFailed(cancelledWhileStartingText));

    m_analyzer = analyzer;
    startResults();
    std::optional<SpeechAnalyzerError> analyzerError;
    auto preparing = analyzer->prepareToAnalyze(*format);
    const tl::expected<void, SpeechAnalyzerError> prepared = co_await preparing;
    if (!*alive)
        co_return Result(tl::unexpect, OnDeviceEngineError::engineFailed(cancelledWhileStartingText));
    if (!prepared) {
        analyzerError = prepared.error();
    } else {
        auto analysing = analyzer->start(m_feeder->stream());
        const tl::expected<void, SpeechAnalyzerError> started = co_await analysing;
        if (!*alive)
            co_return Result(tl::unexpect, OnDeviceEngineError::engineFailed(cancelledWhileStartingText));
        if (!started)
            analyzerError = started.error();
    }
    if (analyzerError) {
        m_log.error(QStringLiteral("PocketSphinx analyzer failed to start: %1"), analyzerError->description());
        auto cancelling = cancel();
        co_await cancelling;
        co_return Result(tl::unexpect, OnDeviceEngineError::engineFailed(analyzerError->description()));
    }
    if (m_cancelled)
        co_return Result(tl::unexpect, OnDeviceEngineError::engineFailed(cancelledWhileStartingText));
    m_log.info(QStringLiteral("PocketSphinx dictation started (%1) on '%2'"), m_locale, session->activeDeviceName());
    co_return Result {};
}

QCoro::Task<tl::expected<void, MicCaptureError>> AppleSpeechDictationCapture::startMic(
    std::shared_ptr<MicCaptureSession> session, std::shared_ptr<AppleSpeechAudioFeeder> feeder)
{
    auto throttle = std::make_shared<LevelThrottle>(std::chrono::duration<double>(1.0 / 30.0));
    auto coalescer = std::make_shared<LevelUpdateCoalescer>();
    const std::shared_ptr<bool> alive = m_alive;
    AppleSpeechDictationCapture* self = this;

    auto onFailure = [alive, self](const MicCaptureError& error) {
        onMainThread([alive, self, error] {
            if (*alive)
                self->micFailed(error);
        });
    };
    // On the microphone queue: touches only the feeder, the throttle and the coalescer.
    auto onBuffer = [alive, self, feeder, throttle, coalescer](AudioPCMBuffer buffer) {
        feeder->append(buffer);
        if (!throttle->shouldPublish())
            return;
        if (!coalescer->submit(OnDeviceCaptureLevel::indicatorLevel(buffer)))
            return;
        onMainThread([alive, self, coalescer] {
            const float level = coalescer->takeLatest();
            if (*alive && !self->m_cancelled && self->m_onLevel)
                self->m_onLevel(level);
        });
    };
    auto starting = session->start(std::move(onFailure), std::move(onBuffer));
    const tl::expected<void, MicCaptureError> started = co_await starting;
    co_return started;
}

void AppleSpeechDictationCapture::micFailed(const MicCaptureError& error)
{
    if (m_cancelled || m_captureFailure)
        return;
    m_captureFailure = error;
    m_log.error(QStringLiteral("PocketSphinx microphone failed: %1"), error.description());
    if (m_onFailure)
        m_onFailure();
}

void AppleSpeechDictationCapture::startResults()
{
    m_resultsRunning = true;
    SpeechAnalyzer* analyzer = m_analyzer.get();
    m_resultConnections.append(connect(analyzer, &SpeechAnalyzer::result, this, &AppleSpeechDictationCapture::consume));
    m_resultConnections.append(connect(analyzer, &SpeechAnalyzer::resultsFinished, this, [this] {
        m_resultsEnded = true;
        endResults();
    }));
    m_resultConnections.append(
        connect(analyzer, &SpeechAnalyzer::resultsFailed, this, [this](const SpeechAnalyzerError& error) {
            if (!m_cancelled) {
                m_recognitionFailed = true;
                m_log.error(QStringLiteral("PocketSphinx results failed: %1"), error.description());
            }
            endResults();
        }));
}

void AppleSpeechDictationCapture::endResults()
{
    for (const QMetaObject::Connection& connection : std::exchange(m_resultConnections, {}))
        disconnect(connection);
    if (std::exchange(m_resultsRunning, false))
        emit resultsTaskEnded();
}

void AppleSpeechDictationCapture::cancelResults()
{
    endResults();
}

void AppleSpeechDictationCapture::consume(const QString& text, bool isFinal)
{
    if (m_cancelled)
        return;
    if (isFinal) {
        m_finalizedText = AppleSpeechTranscript::join(m_finalizedText, text);
        m_volatileText.clear();
    } else {
        m_volatileText = text;
    }
    if (!m_sawWords && !text.trimmed().isEmpty()) {
        m_sawWords = true;
        if (m_onSpeech)
            m_onSpeech();
    }
}

QCoro::Task<AppleSpeechStopResult> AppleSpeechDictationCapture::finish()
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<MicCaptureError> stopFailure = m_captureFailure;
    if (m_session) {
        const std::shared_ptr<MicCaptureSession> session = m_session;
        auto stopping = session->stopAfterTail(micTail);
        const std::optional<MicCaptureError> failure = co_await stopping;
        if (!*alive)
            co_return AppleSpeechStopResult {};
        m_session.reset();
        stopFailure = failure ? failure : m_captureFailure;
    }
    const QString lastHypothesis = AppleSpeechTranscript::join(m_finalizedText, m_volatileText);
    if (m_feeder)
        m_feeder->finish();

    std::optional<qint64> recognitionMs;
    bool receivedFinal = false;
    if (!stopFailure && !m_cancelled && m_analyzer) {
        const ContinuousInstant started = m_collaborators.clock();
        const auto watchdogCancelled = std::make_shared<bool>(false);
        fireAndForget(watchFinalize(watchdogCancelled));
        const std::shared_ptr<SpeechAnalyzer> analyzer = m_analyzer;
        auto finalizing = analyzer->finalizeAndFinishThroughEndOfInput();
        const tl::expected<void, SpeechAnalyzerError> finalized = co_await finalizing;
        if (!*alive)
            co_return AppleSpeechStopResult {};
        if (!finalized)
            m_log.error(QStringLiteral("PocketSphinx finalize failed: %1"), finalized.error().description());
        if (m_resultsRunning) {
            co_await qCoro(this, &AppleSpeechDictationCapture::resultsTaskEnded);
            if (!*alive)
                co_return AppleSpeechStopResult {};
        }
        *watchdogCancelled = true;
        const auto elapsed = m_collaborators.clock() - started;
        recognitionMs = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        receivedFinal = m_resultsEnded && finalized && !m_finalizeTimedOut && !m_cancelled;
    } else {
        if (m_analyzer) {
            auto cancelling = cancelAnalyzer();
            co_await cancelling;
            if (!*alive)
                co_return AppleSpeechStopResult {};
        }
        cancelResults();
        receivedFinal = m_resultsEnded && !m_finalizeTimedOut && !m_cancelled;
    }

    AppleSpeechStopResult result;
    result.text = m_finalizedText;
    result.receivedFinal = receivedFinal;
    result.recognitionFailed = m_recognitionFailed;
    result.sawWords = m_sawWords;
    result.lastHypothesis = lastHypothesis;
    result.captureFailure = stopFailure;
    if (m_feeder) {
        result.retainedPCM = m_feeder->drainRetainedPCM();
        result.speech = m_feeder->speech();
    }
    result.recognitionMs = recognitionMs;
    tearDown();
    co_return result;
}

QCoro::Task<OnDeviceStopResult> AppleSpeechDictationCapture::finishOnDevice()
{
    auto finishing = finish();
    AppleSpeechStopResult result = co_await finishing;
    co_return OnDeviceStopResult { std::move(result) };
}

QCoro::Task<> AppleSpeechDictationCapture::watchFinalize(std::shared_ptr<bool> watchdogCancelled)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<SpeechAnalyzer> analyzer = m_analyzer;
    const Sleep sleep = m_collaborators.sleep;
    auto sleeping = sleep(finalizeWatchdog);
    co_await sleeping;
    if (*watchdogCancelled || !*alive || m_cancelled)
        co_return;
    m_finalizeTimedOut = true;
    m_log.error(QStringLiteral("PocketSphinx did not finalize within %1"), QStringLiteral("2.0 seconds"));
    cancelResults();
    auto cancelling = analyzer->cancelAndFinishNow();
    co_await cancelling;
}

QCoro::Task<> AppleSpeechDictationCapture::cancelAnalyzer()
{
    const std::shared_ptr<SpeechAnalyzer> analyzer = m_analyzer;
    auto cancelling = analyzer->cancelAndFinishNow();
    co_await cancelling;
}

QCoro::Task<> AppleSpeechDictationCapture::cancel()
{
    const std::shared_ptr<bool> alive = m_alive;
    m_cancelled = true;
    if (m_session) {
        (void)m_session->stop();
        m_session.reset();
    }
    if (m_feeder) {
        m_feeder->finish();
        (void)m_feeder->drainRetainedPCM();
    }
    cancelResults();
    if (m_analyzer) {
        auto cancelling = cancelAnalyzer();
        co_await cancelling;
        if (!*alive)
            co_return;
    }
    tearDown();
}

void AppleSpeechDictationCapture::tearDown()
{
    for (const QMetaObject::Connection& connection : std::exchange(m_resultConnections, {}))
        disconnect(connection);
    m_analyzer.reset();
    m_onLevel = nullptr;
    m_onSpeech = nullptr;
}

} // namespace quorvik

/*
 * Runs one dictation at a time over three routes behind a single interface. start fixes the
 * processing policy, tries the chosen on-device engine, then live streaming, then the batch
 * recorder; stopCapture and cancel find the route from m_onDeviceCapture and m_usingLive, with
 * batch as the remainder. Between captures a live socket is kept prepared, renewed by a timer, and
 * taken by the next live start. The capture methods are coroutines, so state can change during a
 * co_await: afterwards they look again at whether the recorder still exists and, when stopping,
 * whether their capture is still the running one.
 */
#include "Dictation/StreamingDictationRecorder.h"

#include "Account/TokenSource.h"
#include "Audio/AudioInput.h"
#include "Audio/MicCaptureSession.h"
#include "Config/AppConstants.h"
#include "Config/UserDefaults.h"
#include "Dictation/DictationPolicySnapshot.h"
#include "Dictation/LiveCaptureAdapter.h"
#include "Dictation/VoiceEngineRouter.h"
#include "Dictation/VoiceEngineSettings.h"
#include "Live/LiveTranscriptionClient.h"
#include "Utilities/FireAndForget.h"
#include "Vocabulary/VocabularyLocalStore.h"

#include <QMetaObject>

namespace quorvik {

namespace {

QString routeName(DictationRoute route)
{
    switch (route) {
    case DictationRoute::appleSpeech:
        return QStringLiteral("appleSpeech");
    case DictationRoute::parakeet:
        return QStringLiteral("parakeet");
    case DictationRoute::cloud:
        return QStringLiteral("cloud");
    }
    return {};
}

// Closes a socket in a task of its own, so that whoever decided to close it never waits.
void closeLater(const std::shared_ptr<LiveTranscriptionClient>& client)
{
    // Accepts null, so callers can pass whatever they have just taken out of a member.
    if (client)
        client->close();
}

} // namespace

// Fills each collaborator left empty with the program's own, then connects the timers and builds
// the microphone session and the batch recorder. The order matters: the timers must exist before
// they are connected, and the session takes micSleep from the collaborators.
StreamingDictationRecorder::StreamingDictationRecorder(AudioInput& input, UserDefaults& defaults,
    TokenSource* tokenSource, VoiceEngineSettings* voiceEngine, AppleSpeechModelStatus* appleSpeechModel,
    ParakeetModelStatus* parakeetModel, Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_input(input)
    , m_defaults(defaults)
    , m_tokenSource(tokenSource)
    , m_voiceEngine(voiceEngine)
    , m_appleSpeechModel(appleSpeechModel)
    , m_parakeetModel(parakeetModel)
    , m_collaborators(std::move(collaborators))
{
    if (!m_collaborators.clock)
        m_collaborators.clock = [] { return ContinuousClock::now(); };
    if (!m_collaborators.autoStopTimer)
        m_collaborators.autoStopTimer = std::make_unique<ContinuousTimer>();
    if (!m_collaborators.renewalTimer)
        m_collaborators.renewalTimer = std::make_unique<ContinuousTimer>();
    if (!m_collaborators.makeLiveClient)
        m_collaborators.makeLiveClient = [](const QUrl& endpoint, const QStringList& vocabulary) {
            return LiveTranscriptionClient::create(endpoint, vocabulary);
        };
    if (!m_collaborators.makeLiveCapture)
        m_collaborators.makeLiveCapture = LiveCaptureAdapter::factory();
    if (m_collaborators.liveEndpoint.isEmpty())
        m_collaborators.liveEndpoint = AppConstants::liveTranscribeEndpoint();
    if (!m_collaborators.makeOnDeviceCapture) {
        // The engines are read when a capture is made, not here, so the Parakeet builder installed
        // just below is seen. The model pointers are read then too; a null one makes the factory
        // return an error, and start falls back to the cloud. No system-recogniser builder is
        // supplied here, so without one from the caller that route fails in the same way.
        m_collaborators.makeOnDeviceCapture = [this](DictationRoute route) {
            return OnDeviceCaptureFactory::make(
                route, m_appleSpeechModel.data(), m_parakeetModel.data(), m_collaborators.onDeviceEngines);
        };
    }
    if (!m_collaborators.onDeviceEngines.parakeet)
        m_collaborators.onDeviceEngines.parakeet = OnDeviceCaptureFactory::parakeetCapture;
    if (!m_collaborators.completeOnDevice) {
        m_collaborators.completeOnDevice
            = [](const OnDeviceStopResult& result, std::optional<qint64> durationMs,
                  const DictationProcessingPolicy& policy) -> std::optional<DictationCapture> {
            // The payload's type, not the route, decides how the capture is built; a payload of
            // neither type gives none.
            if (const auto* appleSpeech = std::get_if<AppleSpeechStopResult>(&result.payload))
                return DictationCapture::completedAppleSpeech(*appleSpeech, durationMs, policy);
            if (const auto* parakeet = std::get_if<ParakeetStopResult>(&result.payload))
                return DictationCapture::completedParakeet(*parakeet, durationMs, policy);
            return std::nullopt;
        };
    }
    connect(m_collaborators.autoStopTimer.get(), &ContinuousTimer::timeout, this,
        &StreamingDictationRecorder::autoStopFired);
    connect(m_collaborators.renewalTimer.get(), &ContinuousTimer::timeout, this,
        &StreamingDictationRecorder::renewPreparedLiveClient);

    // The live and on-device routes share this one session; the batch recorder works on the audio
    // input itself.
    m_micSession = std::make_shared<MicCaptureSession>(
        QStringLiteral("dictation"), m_input, m_defaults, m_collaborators.micSleep);
    // The batch collaborators are moved out, so m_collaborators.batch must not be read after this.
    // The permission request is copied across unless the batch set brought its own, which lets
    // both paths ask through the same function.
    AudioRecorder::Collaborators batch = std::move(m_collaborators.batch);
    if (!batch.requestMicAccessOnce)
        batch.requestMicAccessOnce = m_collaborators.requestMicAccessOnce;
    m_fallbackRecorder = std::make_unique<AudioRecorder>(m_input, m_defaults, std::move(batch));
    // One handler serves every route's automatic stop, the batch recorder's own too.
    m_fallbackRecorder->onAutoStop = [this] {
        // The callback is looked up when the stop fires, so the pipeline may set it after
        // construction.
        if (onAutoStop)
            onAutoStop();
    };
    m_fallbackRecorder->onInterruptedCapture = [this](InterruptedRecording interrupted) {
        // Without the policy fixed at start no capture can be built, so the audio is not handed
        // on. The policy is set from start until a stop or a cancel clears it.
        if (!m_activeProcessingPolicy)
            return;
        handInterrupted(DictationCapture::completedBatch(
            std::move(interrupted.audio), interrupted.durationMs, *m_activeProcessingPolicy));
    };
    observeVoiceEngine();
}

StreamingDictationRecorder::~StreamingDictationRecorder()
{
    // Asks a running preparation to stop and closes both the prepared socket and the one still
    // connecting. The session is then stopped explicitly, because captures are given shared
    // pointers to it and dropping this one need not end it.
    releasePreparedLiveConnections();
    if (m_micSession)
        (void)m_micSession->stop();
}

// Works out the route afresh on each call, from the selected engine and the models' readiness, and
// stores nothing. Without engine settings the selection counts as cloud. Parakeet needs both a
// ready status and a loaded transcriber, since its capture is built around that transcriber.
DictationRoute StreamingDictationRecorder::nextDictationRoute() const
{
    const VoiceEngine selected = m_voiceEngine ? m_voiceEngine->selected() : VoiceEngine::cloud;
    const bool appleReady = m_appleSpeechModel && m_appleSpeechModel->isReady();
    const bool parakeetReady = m_parakeetModel && m_parakeetModel->isReady() && m_parakeetModel->hasTranscriber();
    return VoiceEngineRouter::route(selected, appleReady, parakeetReady);
}

// Answers at once when the permission is settled and asks only while it is undetermined; with no
// request function that counts as a refusal. After the await only a local is read, so this method
// needs no check that the recorder survived; its callers make that check.
QCoro::Task<bool> StreamingDictationRecorder::micAuthorized()
{
    switch (m_input.authorization()) {
    case MicrophoneAuthorization::authorized:
        co_return true;
    case MicrophoneAuthorization::notDetermined:
        // No prompt comes to the front on this desktop: the request is the permission
        // service's, asked at most once per launch.
        if (m_collaborators.requestMicAccessOnce) {
            auto request = m_collaborators.requestMicAccessOnce();
            const bool granted = co_await request;
            co_return granted;
        }
        co_return false;
    case MicrophoneAuthorization::denied:
    case MicrophoneAuthorization::restricted:
        break;
    }
    co_return false;
}

QCoro::Task<tl::expected<void, AudioRecorderError>> StreamingDictationRecorder::start(
    std::optional<QString> appBundleID, std::optional<QUuid> clientRecordingId)
{
    // m_state stays idle until a route has really started, so it cannot reveal a start that is
    // still waiting. This flag covers that gap and is cleared on each way out where the recorder
    // still exists.
    if (m_starting) {
        m_log.error(QStringLiteral("start() called while another start is in progress"));
        co_return tl::unexpected(AudioRecorderError::startFailed());
    }
    // A failed or refused capture leaves its state visible until the next start. Clearing it here,
    // in the batch recorder as well, lets the user try again without a separate reset.
    if (m_state.kind == AudioRecorderState::Kind::denied || m_state.kind == AudioRecorderState::Kind::error) {
        m_fallbackRecorder->prepareForNextCapture();
        setState(AudioRecorderState::idle());
    }
    if (!m_state.isIdle()) {
        m_log.error(QStringLiteral("start() called while not idle (state: %1)"), m_state.text());
        co_return tl::unexpected(AudioRecorderError::startFailed());
    }

    // The recorder can be destroyed while a start is suspended. Each await below is followed by a
    // test of this pointer before a member is touched.
    const QPointer<StreamingDictationRecorder> self(this);
    m_starting = true;
    const DictationProcessingPolicy policy = DictationPolicySnapshot::snapshot(m_defaults);
    // Kept for the stop: batch and on-device captures are built with the policy of their start,
    // even if the settings change while recording.
    m_activeProcessingPolicy = policy;
    setHeardSpeech(false);

    const DictationRoute route = nextDictationRoute();
    if (route != DictationRoute::cloud) {
        auto authorization = micAuthorized();
        const bool authorized = co_await authorization;
        if (!self)
            co_return tl::unexpected(AudioRecorderError::startFailed());
        // Without permission this falls through to the cloud part, where live is skipped as well
        // and the batch recorder's start supplies the error for the caller.
        if (authorized) {
            auto starting = startOnDeviceEngine(route);
            const auto started = co_await starting;
            if (!self)
                co_return tl::unexpected(AudioRecorderError::startFailed());
            if (started) {
                m_starting = false;
                co_return tl::expected<void, AudioRecorderError> {};
            }
            m_log.error(QStringLiteral("On-device engine %1 unavailable (%2); falling back to cloud dictation"),
                routeName(route), started.error().description());
            // Undoes what the failed engine may have reported through its callbacks while
            // starting, so that the cloud route begins with level 0 and no speech heard.
            m_onDeviceCapture.reset();
            m_onDeviceStartedAt.reset();
            setLevel(0);
            setHeardSpeech(false);
        }
    }

    bool useLive = false;
    // Live streaming needs a token source and the microphone permission. When either is missing,
    // the batch recorder is tried directly.
    if (m_tokenSource) {
        auto authorization = micAuthorized();
        useLive = co_await authorization;
        if (!self)
            co_return tl::unexpected(AudioRecorderError::startFailed());
    }
    if (useLive) {
        auto starting = startLive(appBundleID, clientRecordingId, policy);
        const auto started = co_await starting;
        if (!self)
            co_return tl::unexpected(AudioRecorderError::startFailed());
        if (started) {
            m_starting = false;
            co_return tl::expected<void, AudioRecorderError> {};
        }
        m_log.error(QStringLiteral("Live streaming unavailable (%1); falling back to complete-audio recorder"),
            started.error().description());
        m_liveCapture.reset();
        m_usingLive = false;
    }

    auto batchStart = m_fallbackRecorder->start();
    const auto started = co_await batchStart;
    if (!self)
        co_return tl::unexpected(AudioRecorderError::startFailed());
    // Copied on failure too, before the error is returned, so observers see the batch recorder's
    // own denied or error state instead of idle.
    setState(m_fallbackRecorder->state());
    m_starting = false;
    if (!started)
        co_return tl::unexpected(started.error());
    m_log.info(QStringLiteral("Using cloud recorder because live capture could not be initialized"));
    co_return tl::expected<void, AudioRecorderError> {};
}

// Starts the live route with the prepared socket if one fits, else with none, in which case the
// capture gets a null client. The members change only after the capture has started, so a failed
// attempt leaves the recorder idle and start can go on to the batch recorder.
QCoro::Task<tl::expected<void, LiveTranscriptionError>> StreamingDictationRecorder::startLive(
    std::optional<QString> appBundleID, std::optional<QUuid> clientRecordingId, DictationProcessingPolicy policy)
{
    if (!m_tokenSource)
        co_return tl::unexpected(LiveTranscriptionError::notAuthenticated());
    // Taken before the capture is built. Even when nothing fits, this call clears away the old
    // socket and any preparation under way, so neither competes with the capture.
    auto prepared = takePreparedLiveClient(policy.vocabulary);
    if (!m_collaborators.makeLiveCapture) {
        closeLater(prepared);
        co_return tl::unexpected(LiveTranscriptionError::startFailed());
    }
    std::shared_ptr<LiveCapturing> capture
        = m_collaborators.makeLiveCapture(m_collaborators.liveEndpoint, *m_tokenSource, std::move(prepared));
    const QPointer<StreamingDictationRecorder> self(this);
    // The capture receives these callbacks, so a shared pointer to itself inside them could keep
    // it alive for good; a weak one avoids the cycle.
    const std::weak_ptr<LiveCapturing> weakCapture = capture;
    LiveCapturing::Callbacks callbacks;
    callbacks.onLevel = [self](float level) {
        if (self)
            self->setLevel(level);
    };
    callbacks.onFailure = [self](const MicCaptureError&) {
        // m_usingLive is still false while the capture starts, so a failure in that time asks for
        // no stop; there is nothing running to stop yet.
        if (self && self->m_usingLive && self->onAutoStop)
            self->onAutoStop();
    };
    callbacks.onSpeech = [self] {
        if (self)
            self->setHeardSpeech(true);
    };
    callbacks.onUsageLimitReached = [self, weakCapture, clientRecordingId] {
        if (!self || !self->m_usingLive)
            return;
        // A late refusal from an earlier capture must not be charged to the current one. The
        // callback passes only if its own capture still exists and is the one now running, and it
        // then reports the id given at this start.
        const auto running = weakCapture.lock();
        if (!running || running != self->m_liveCapture)
            return;
        if (self->onCaptureRefusedForUsageLimit)
            self->onCaptureRefusedForUsageLimit(clientRecordingId);
    };
    auto starting = capture->start(m_micSession, appBundleID, policy, clientRecordingId, std::move(callbacks));
    const auto started = co_await starting;
    // This test may come before the check on the recorder, because it reads only the local result.
    if (!started)
        co_return tl::unexpected(started.error());
    if (!self)
        co_return tl::unexpected(LiveTranscriptionError::startFailed());
    m_liveCapture = capture;
    m_usingLive = true;
    // Time counts from here, after the start has succeeded, so connecting and opening the
    // microphone do not lengthen the recorded duration.
    m_liveStartedAt = m_collaborators.clock();
    setState(AudioRecorderState::recording());
    wireAutoStop(autoStopCap);
    m_log.info(QStringLiteral("Using LIVE cloud streaming dictation"));
    co_return tl::expected<void, LiveTranscriptionError> {};
}

// Builds the engine for the route and starts it on the shared microphone session. As with
// startLive, the capture is stored only once it runs, and any error sends start on to the cloud.
QCoro::Task<tl::expected<void, OnDeviceEngineError>> StreamingDictationRecorder::startOnDeviceEngine(
    DictationRoute route)
{
    auto made = m_collaborators.makeOnDeviceCapture(route);
    if (!made)
        co_return tl::unexpected(made.error());
    std::shared_ptr<OnDeviceDictationCapturing> engine = *made;
    const QPointer<StreamingDictationRecorder> self(this);
    const std::weak_ptr<OnDeviceDictationCapturing> weakEngine = engine;
    OnDeviceDictationCapturing::Callbacks callbacks;
    callbacks.onLevel = [self](float level) {
        if (self)
            self->setLevel(level);
    };
    callbacks.onSpeech = [self] {
        if (self)
            self->setHeardSpeech(true);
    };
    callbacks.onFailure = [self, weakEngine] {
        if (!self)
            return;
        // Before the engine is stored, and after a stop or cancel has removed it, this comparison
        // fails and the failure asks for no stop.
        const auto failed = weakEngine.lock();
        if (failed && failed == self->m_onDeviceCapture && self->onAutoStop)
            self->onAutoStop();
    };
    auto starting = engine->start(m_micSession, std::move(callbacks));
    const auto started = co_await starting;
    if (!started)
        co_return tl::unexpected(started.error());
    if (!self)
        co_return tl::unexpected(OnDeviceEngineError::engineFailed(QStringLiteral("recorder gone")));
    m_onDeviceCapture = engine;
    m_onDeviceStartedAt = m_collaborators.clock();
    setState(AudioRecorderState::recording());
    wireAutoStop(autoStopCap);
    m_log.info(QStringLiteral("Using %1 on-device dictation"), engine->engineLabel());
    co_return tl::expected<void, OnDeviceEngineError> {};
}

void StreamingDictationRecorder::wireAutoStop(std::chrono::seconds cap)
{
    // Stopping first restarts the full cap for this capture, whatever was left of an earlier run.
    m_collaborators.autoStopTimer->stop();
    m_collaborators.autoStopTimer->start(cap);
}

void StreamingDictationRecorder::cancelAutoStop()
{
    m_collaborators.autoStopTimer->stop();
}

// Asks the pipeline to stop and ends nothing itself; the capture runs on until stopCapture or
// cancel is called. A timeout that arrives when nothing is recording is ignored.
void StreamingDictationRecorder::autoStopFired()
{
    if (!m_state.isRecording())
        return;
    m_log.info(QStringLiteral("Auto-stop fired (%1s cap)"), qint64(autoStopCap.count()));
    if (onAutoStop)
        onAutoStop();
}

// Gives whole milliseconds, cut and not rounded: 2,345,900 microseconds become 2345. Without a
// start time there is no duration, which is not the same as 0.
std::optional<qint64> StreamingDictationRecorder::millisecondsSince(const std::optional<ContinuousInstant>& start) const
{
    if (!start)
        return std::nullopt;
    return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(m_collaborators.clock() - *start).count());
}

// Does nothing when no capture could be built or nobody listens, so callers need not test for
// either.
void StreamingDictationRecorder::handInterrupted(std::optional<DictationCapture> capture)
{
    if (capture && onInterruptedCapture)
        onInterruptedCapture(std::move(*capture));
}

// Picks the stop by what is running: an on-device engine first, then live, else batch. Only the
// live stop uses the budget.
QCoro::Task<std::optional<DictationCapture>> StreamingDictationRecorder::stopCapture(
    std::optional<qint64> liveFinalizeBudgetMs)
{
    if (m_onDeviceCapture) {
        auto stopping = stopOnDeviceEngine();
        auto capture = co_await stopping;
        co_return capture;
    }
    if (m_usingLive) {
        auto stopping = stopLive(liveFinalizeBudgetMs);
        auto capture = co_await stopping;
        co_return capture;
    }
    auto stopping = stopBatch();
    auto capture = co_await stopping;
    co_return capture;
}

// Ends the live capture and waits at most the budget for its final text. Three outcomes follow:
// nothing if a cancel took over, an error state with the partial audio handed to
// onInterruptedCapture, or a finished capture. Apart from the takeover, each way out with the
// recorder still there prepares a socket for the next capture.
QCoro::Task<std::optional<DictationCapture>> StreamingDictationRecorder::stopLive(std::optional<qint64> budgetMs)
{
    cancelAutoStop();
    // This happens when a stop arrives while cancel is still waiting: cancel has already cleared
    // the capture but not yet m_usingLive. There is nothing to deliver, so the route is simply
    // reset.
    if (!m_liveCapture) {
        m_usingLive = false;
        m_activeProcessingPolicy.reset();
        setState(AudioRecorderState::idle());
        prewarmLiveConnection();
        co_return std::nullopt;
    }
    // Measured before the wait, so time spent on the final text is not counted as recording.
    const std::optional<qint64> durationMs = millisecondsSince(m_liveStartedAt);
    // With no budget the default applies, and a negative one becomes 0: 2500 stays 2500, -50 gives
    // 0.
    const qint64 budget = std::max<qint64>(budgetMs.value_or(defaultLiveFinalizeBudgetMs), 0);
    const std::shared_ptr<LiveCapturing> capture = m_liveCapture;
    const QPointer<StreamingDictationRecorder> self(this);
    auto finishing = capture->finish(budget);
    const LiveCaptureResult result = co_await finishing;
    if (!self)
        co_return std::nullopt;
    // A cancel while the final was awaited owns the capture now: it delivers nothing.
    if (m_liveCapture != capture)
        co_return std::nullopt;
    // The live members are cleared before the state signal and the interrupted-capture callback
    // below, so code reached through them finds this capture already gone.
    m_liveCapture.reset();
    m_usingLive = false;
    m_liveStartedAt.reset();
    setLevel(0);
    m_activeProcessingPolicy.reset();

    if (result.captureFailure) {
        const QString description = result.captureFailure->description();
        setState(AudioRecorderState::error(description));
        m_log.error(QStringLiteral("Live capture rejected: %1"), description);
        // What was said before the failure is kept, never pasted on its own.
        LiveCaptureResult partial = result;
        partial.text.reset();
        handInterrupted(DictationCapture::completedLive(partial, durationMs));
        prewarmLiveConnection();
        co_return std::nullopt;
    }
    setState(AudioRecorderState::idle());
    // Empty when the result carries no recording. Both log lines below depend on it; the first
    // marks a capture whose text must still come from batch transcription.
    const QByteArray audio = result.fallbackAudio.value_or(QByteArray());
    const QString form
        = TranscriptionAudioFormats::rawValue(TranscriptionAudioFormats::of(audio, TranscriptionAudioFormat::wav))
              .toUpper();
    if (!result.text && !audio.isEmpty())
        m_log.info(QStringLiteral("Live degraded to batch STT (%1 bytes of %2)"), qint64(audio.size()), form);
    else if (result.text && !audio.isEmpty())
        m_log.info(
            QStringLiteral("Live result retained its complete recording (%1 bytes of %2)"), qint64(audio.size()), form);
    auto built = DictationCapture::completedLive(result, durationMs);
    prewarmLiveConnection();
    co_return built;
}

// Stops the batch recorder and pairs its audio with the policy from start. The auto-stop timer is
// left alone here, since this route has its own automatic stop, relayed in the constructor.
QCoro::Task<std::optional<DictationCapture>> StreamingDictationRecorder::stopBatch()
{
    const QPointer<StreamingDictationRecorder> self(this);
    auto stopping = m_fallbackRecorder->stop();
    const std::optional<QByteArray> audio = co_await stopping;
    if (!self)
        co_return std::nullopt;
    // No audio may mean a failure or simply nothing recorded. The batch recorder knows which, so
    // its state is taken over instead of assuming idle.
    if (!audio || audio->isEmpty()) {
        setState(m_fallbackRecorder->state());
        m_activeProcessingPolicy.reset();
        co_return std::nullopt;
    }
    if (!m_activeProcessingPolicy) {
        setState(AudioRecorderState::error(QStringLiteral("Recording processing policy was unavailable")));
        co_return std::nullopt;
    }
    // Taken out of the member in one step, so the policy is used once and cannot reach a later
    // capture.
    const DictationProcessingPolicy policy = *std::exchange(m_activeProcessingPolicy, std::nullopt);
    setState(AudioRecorderState::idle());
    co_return DictationCapture::completedBatch(*audio, m_fallbackRecorder->lastDurationMs(), policy);
}

// Ends the engine and turns its result into a capture. If the engine's text is not confirmed, the
// capture carries the complete audio instead, for the cloud to transcribe.
QCoro::Task<std::optional<DictationCapture>> StreamingDictationRecorder::stopOnDeviceEngine()
{
    cancelAutoStop();
    if (!m_onDeviceCapture)
        co_return std::nullopt;
    const std::shared_ptr<OnDeviceDictationCapturing> engine = m_onDeviceCapture;
    const QString label = engine->engineLabel();
    // Copied now because the member is cleared below, before the policy is used, and a cancel
    // during the wait clears it as well.
    const std::optional<DictationProcessingPolicy> policy = m_activeProcessingPolicy;
    const std::optional<qint64> durationMs = millisecondsSince(m_onDeviceStartedAt);
    const QPointer<StreamingDictationRecorder> self(this);
    auto finishing = engine->finishOnDevice();
    const OnDeviceStopResult result = co_await finishing;
    if (!self)
        co_return std::nullopt;
    // cancel empties m_onDeviceCapture before it waits, so a different pointer means that this
    // capture was given up. State and level are left to whoever changed it.
    if (m_onDeviceCapture != engine) {
        m_log.info(QStringLiteral("%1 capture cancelled while stopping"), label);
        co_return std::nullopt;
    }
    m_onDeviceCapture.reset();
    m_onDeviceStartedAt.reset();
    m_activeProcessingPolicy.reset();
    setLevel(0);
    if (const auto& failure = result.captureFailure()) {
        setState(AudioRecorderState::error(failure->description()));
        m_log.error(QStringLiteral("Rejecting %1 capture after microphone failure"), label);
        // What the engine kept before the failure is handed on, never pasted on its own.
        const QByteArray pcm = std::visit([](const auto& r) { return r.retainedPCM; }, result.payload);
        // An interrupted capture needs both a policy and some audio. The error state set above
        // stands either way, until the next start clears it.
        if (policy && !pcm.isEmpty())
            handInterrupted(DictationCapture::onDeviceForCloud(pcm, durationMs, *policy, std::nullopt));
        co_return std::nullopt;
    }
    if (!policy) {
        setState(AudioRecorderState::error(QStringLiteral("Recording processing policy was unavailable")));
        co_return std::nullopt;
    }
    setState(AudioRecorderState::idle());
    std::optional<DictationCapture> capture;
    if (m_collaborators.completeOnDevice)
        capture = m_collaborators.completeOnDevice(result, durationMs, *policy);
    // Audio without text is the case that needs the cloud; everything else is logged with its
    // length, 0 when there is no capture or no text.
    if (capture && !capture->onDeviceText && capture->audio) {
        m_log.error(QStringLiteral("%1 final not confirmed — sending complete WAV to cloud STT"), label);
    } else {
        const qint64 characters = capture && capture->onDeviceText ? qint64(capture->onDeviceText->size()) : 0;
        m_log.info(QStringLiteral("%1 stop: %2 chars, %3 ms"), label, characters, durationMs.value_or(0));
    }
    co_return capture;
}

// Drops whichever capture is running and leaves the recorder idle. It can overlap a stop that is
// still waiting for a final; the running pointer is therefore cleared before the await, and the
// stop finds the mismatch when it resumes.
QCoro::Task<> StreamingDictationRecorder::cancel()
{
    const QPointer<StreamingDictationRecorder> self(this);
    if (m_onDeviceCapture) {
        cancelAutoStop();
        // Clears the member and keeps the engine in a local, so it lives until its own cancel has
        // finished.
        const auto engine = std::exchange(m_onDeviceCapture, nullptr);
        m_onDeviceStartedAt.reset();
        auto cancelling = engine->cancel();
        co_await cancelling;
        if (!self)
            co_return;
        m_activeProcessingPolicy.reset();
        setLevel(0);
        setState(AudioRecorderState::idle());
        co_return;
    }
    if (m_usingLive) {
        cancelAutoStop();
        if (const auto capture = m_liveCapture) {
            // Cleared first: a stop awaiting this capture's final sees it is no longer
            // the running one and delivers nothing.
            m_liveCapture.reset();
            auto cancelling = capture->cancel();
            co_await cancelling;
            if (!self)
                co_return;
        }
        // m_usingLive stays set until the capture's cancel is done, so a stop in the meantime
        // still goes to stopLive and finds no capture there.
        m_liveCapture.reset();
        m_usingLive = false;
        m_liveStartedAt.reset();
        m_activeProcessingPolicy.reset();
        setState(AudioRecorderState::idle());
        setLevel(0);
        prewarmLiveConnection();
        co_return;
    }
    // With neither an engine nor a live capture running, the batch recorder is told to cancel,
    // even when it may be idle.
    auto cancelling = m_fallbackRecorder->cancel();
    co_await cancelling;
    if (!self)
        co_return;
    m_activeProcessingPolicy.reset();
    setState(AudioRecorderState::idle());
}

// --- The prepared live connection ---

void StreamingDictationRecorder::authenticationDidChange(bool isSignedIn)
{
    // Another account must never stream over the previous one's session: whatever was
    // prepared goes first, whichever way the change went.
    releasePreparedLiveConnections();
    // The old sockets are gone by now, so prewarmLiveConnection does not return early on a
    // leftover and opens a fresh one for the new account.
    if (isSignedIn)
        prewarmLiveConnection();
}

void StreamingDictationRecorder::prewarmMic()
{
    // The prewarm guards itself with the session's liveness token; holding the session
    // here would keep it, and its queued device work, past the audio input it reads.
    fireAndForget(m_micSession->prewarm());
    prewarmLiveConnection();
}

// Starts preparing a socket unless there is no token source, the next capture would not use the
// cloud, or a socket is already prepared or on its way. Repeated calls are therefore harmless, and
// callers make them freely after each live capture.
void StreamingDictationRecorder::prewarmLiveConnection()
{
    if (!m_tokenSource)
        return;
    if (nextDictationRoute() != DictationRoute::cloud)
        return;
    if (m_preparedLiveClient || m_livePreparationTask)
        return;
    // The socket is opened with these keyterms, so the same list is stored beside it and compared
    // when a capture wants to take it.
    const QStringList vocabulary = VocabularyLocalStore::keyterms(m_defaults);
    auto client = m_collaborators.makeLiveClient(m_collaborators.liveEndpoint, vocabulary);
    if (!client)
        return;
    const QUuid id = QUuid::createUuid();
    // The id, client and stop source are stored before the task is launched. A QCoro task runs at
    // once up to its first wait, so it could finish straight away and must find its own id to
    // clear. Storing them afterwards would leave a finished preparation registered and block later
    // ones.
    m_livePreparationID = id;
    m_preparingLiveClient = client;
    m_livePreparationTask.emplace();
    const std::stop_token stop = m_livePreparationTask->get_token();
    fireAndForget(runPreparation(QPointer(this), id, m_tokenSource, std::move(client), vocabulary, stop));
}

// Fetches a token, connects the client and, if still wanted, stores it as the prepared one. It
// takes the recorder as a guarded pointer and everything else as its own arguments, because the
// recorder may vanish at either await. A stop request or a changed id means that the preparation
// was abandoned.
QCoro::Task<> StreamingDictationRecorder::runPreparation(QPointer<StreamingDictationRecorder> self, QUuid id,
    TokenSource* tokenSource, std::shared_ptr<LiveTranscriptionClient> client, QStringList vocabulary,
    std::stop_token stop)
{
    if (!self)
        co_return;
    auto tokenRequest = tokenSource->currentRealtimeAccessToken();
    const std::optional<QString> token = co_await tokenRequest;
    if (!self)
        co_return;
    // No token, for instance when signed out, simply means no prepared socket; a capture can still
    // connect for itself later.
    if (!token || token->isEmpty() || stop.stop_requested()) {
        self->finishPreparation(id);
        co_return;
    }
    auto preparing = client->prepare(*token, preparedLiveTimeoutMs, stop);
    const auto prepared = co_await preparing;
    if (!self) {
        // Nobody is left to own the socket, so it is closed here.
        client->close();
        co_return;
    }
    if (prepared) {
        // The connection may succeed just after it was given up. Storing it then could replace a
        // newer socket or bring back one from before a change of account.
        if (stop.stop_requested() || self->m_livePreparationID != id) {
            client->close();
            self->finishPreparation(id);
            co_return;
        }
        self->m_preparedLiveClient = client;
        self->m_preparedLiveVocabulary = vocabulary;
        self->m_log.info(QStringLiteral("Live edge and speech-provider sockets prewarmed for the next capture"));
        self->schedulePreparedLiveRenewal(client);
        self->finishPreparation(id);
        co_return;
    }
    const LiveClientFailure& failure = prepared.error();
    const auto* error = std::get_if<LiveTranscriptionError>(&failure);
    // Tested before the stop request, so a usage limit is reported even when this preparation has
    // been abandoned. Other failures are logged only while it was still wanted.
    if (error && error->kind == LiveTranscriptionError::Kind::usageLimitReached) {
        self->m_log.info(QStringLiteral("Live edge prewarm refused: usage limit reached"));
        if (self->onUsageLimitReached)
            self->onUsageLimitReached();
    } else if (!stop.stop_requested() && error) {
        self->m_log.error(QStringLiteral("Live edge prewarm failed: %1"), error->description());
    }
    self->finishPreparation(id);
}

// Clears the preparation's members if they still belong to this id. An abandoned task that ends
// late, after a newer one has begun, changes nothing.
void StreamingDictationRecorder::finishPreparation(const QUuid& id)
{
    if (m_livePreparationID != id)
        return;
    m_livePreparationTask.reset();
    m_preparingLiveClient.reset();
    m_livePreparationID.reset();
}

// Starts the countdown after which an unused socket is replaced. The client is remembered weakly,
// so the countdown does not keep it alive.
void StreamingDictationRecorder::schedulePreparedLiveRenewal(const std::shared_ptr<LiveTranscriptionClient>& client)
{
    m_collaborators.renewalTimer->stop();
    m_renewalClient = client;
    m_collaborators.renewalTimer->start(preparedLiveRenewal);
}

void StreamingDictationRecorder::renewPreparedLiveClient()
{
    // The socket may have been taken or released since the timer was set; in that case there is
    // nothing to renew.
    const auto client = m_renewalClient.lock();
    if (!client || client != m_preparedLiveClient)
        return;
    // Must be emptied before the prewarm below, which returns early while a prepared client is
    // present.
    m_preparedLiveClient.reset();
    m_preparedLiveVocabulary.clear();
    closeLater(client);
    prewarmLiveConnection();
}

// Hands over the prepared socket if it was opened with exactly this vocabulary, else returns null.
// The lists are compared in order: one prepared for [Kiel, Qt] does not fit [Qt, Kiel] and is
// closed. Whatever the answer, nothing prepared or in preparation remains with the recorder, and
// the renewal timer is stopped.
std::shared_ptr<LiveTranscriptionClient> StreamingDictationRecorder::takePreparedLiveClient(
    const QStringList& vocabulary)
{
    m_collaborators.renewalTimer->stop();
    m_renewalClient.reset();
    auto candidate = std::exchange(m_preparedLiveClient, nullptr);
    const bool matches = candidate && m_preparedLiveVocabulary == vocabulary;
    m_preparedLiveVocabulary.clear();
    if (candidate && !matches)
        closeLater(candidate);
    // A connection still being made is given up instead of awaited, so the start of a capture is
    // not held back by it.
    if (m_preparingLiveClient) {
        // Dropping a stop source does not request a stop, so the request has to come before the
        // reset. Clearing the id then turns the task's late finishPreparation into a no-op.
        m_livePreparationTask->request_stop();
        m_livePreparationTask.reset();
        m_livePreparationID.reset();
        closeLater(std::exchange(m_preparingLiveClient, nullptr));
    }
    return matches ? candidate : nullptr;
}

// Gives up the prepared socket and any preparation under way. It may be called when there is
// neither, as the destructor and a change of account may do.
void StreamingDictationRecorder::releasePreparedLiveConnections()
{
    if (m_livePreparationTask)
        m_livePreparationTask->request_stop();
    m_livePreparationTask.reset();
    m_livePreparationID.reset();
    m_collaborators.renewalTimer->stop();
    m_renewalClient.reset();
    // Both members are emptied before the sockets are closed, so nothing reached from close can
    // find a socket that is on its way out.
    const auto prepared = std::exchange(m_preparedLiveClient, nullptr);
    const auto preparing = std::exchange(m_preparingLiveClient, nullptr);
    m_preparedLiveVocabulary.clear();
    closeLater(prepared);
    closeLater(preparing);
}

// Needs a voice engine to be set; both callers test for it first. Parakeet counts as ready by its
// status alone here, while nextDictationRoute also asks for a loaded transcriber.
bool StreamingDictationRecorder::cloudWouldServeNextCapture() const
{
    const bool appleReady = m_appleSpeechModel && m_appleSpeechModel->isReady();
    const bool parakeetReady = m_parakeetModel && m_parakeetModel->isReady();
    return VoiceEngineRouter::shouldPrewarmCloud(m_voiceEngine->selected(), appleReady, parakeetReady);
}

// Watches the selected engine and both models' states, and reacts only when the answer to
// cloudWouldServeNextCapture flips. A model change that leaves it at true queues nothing. The
// connections have this object as their context, so they end with it.
void StreamingDictationRecorder::observeVoiceEngine()
{
    if (!m_voiceEngine)
        return;
    // The value at subscription is only remembered; each later change of it asks for a
    // prepare or a release, in a turn of its own.
    m_lastCloudRoute = cloudWouldServeNextCapture();
    const auto changed = [this] {
        if (!m_voiceEngine)
            return;
        const bool cloud = cloudWouldServeNextCapture();
        if (m_lastCloudRoute == cloud)
            return;
        m_lastCloudRoute = cloud;
        // The queued call reads the route again when it runs, so after two quick flips both calls
        // act on the final route, and the second finds its work already done.
        QMetaObject::invokeMethod(this, &StreamingDictationRecorder::syncPrewarmWithRoute, Qt::QueuedConnection);
    };
    connect(m_voiceEngine, &VoiceEngineSettings::selectedChanged, this, changed);
    if (m_appleSpeechModel)
        connect(m_appleSpeechModel, &OnDeviceModelStatus::stateChanged, this, changed);
    if (m_parakeetModel)
        connect(m_parakeetModel, &OnDeviceModelStatus::stateChanged, this, changed);
}

// Brings the prepared socket in line with the route: present for the cloud, released for an
// on-device engine.
void StreamingDictationRecorder::syncPrewarmWithRoute()
{
    if (nextDictationRoute() == DictationRoute::cloud) {
        prewarmLiveConnection();
        return;
    }
    m_log.info(QStringLiteral("On-device engine active — releasing prewarmed cloud socket"));
    releasePreparedLiveConnections();
}

// --- Published state ---

void StreamingDictationRecorder::setState(const AudioRecorderState& state)
{
    // An equal state is dropped, so a stateChanged signal means a real change. The new value is
    // stored before the signal, and slots that read it back see it.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void StreamingDictationRecorder::setLevel(float level)
{
    // Exact comparison is enough here: it is meant for repeats such as setLevel(0) on a level
    // already at 0, which then emits nothing.
    if (m_currentLevel == level)
        return;
    m_currentLevel = level;
    emit currentLevelChanged();
}

void StreamingDictationRecorder::setHeardSpeech(bool heard)
{
    // Captures may report speech many times, but heardSpeechChanged is emitted for the first
    // report, and again when a later start resets the flag.
    if (m_heardSpeech == heard)
        return;
    m_heardSpeech = heard;
    emit heardSpeechChanged();
}

} // namespace quorvik

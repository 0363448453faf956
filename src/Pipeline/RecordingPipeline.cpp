#include "Pipeline/RecordingPipeline.h"

#include "Assistant/Reports/TranscriptionQualityMapping.h"
#include "Config/SettingsKeys.h"
#include "Hotkeys/RecordingMode.h"
#include "Live/LiveFinalBudget.h"
#include "Paste/FrontmostApp.h"
#include "Pipeline/TranscriptionErrorNotice.h"
#include "Transcription/CleanupCallTrace.h"
#include "Transcription/FillerWordRemover.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/TextUnits.h"

#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace quorvik {

namespace {

const QString noTranscription = QStringLiteral("No transcription received");

QCoro::Task<> nothingToDo()
{
    co_return;
}

// Another program's id goes into the log only when it looks like an id.
QString loggableAppID(const std::optional<QString>& id)
{
    if (!id)
        return QStringLiteral("unknown");
    static const QRegularExpression shape(QStringLiteral("\\A[A-Za-z0-9._-]{1,255}\\z"));
    return shape.match(*id).hasMatch() ? *id : QStringLiteral("other");
}

std::int64_t wholeMilliseconds(ContinuousInstant from, ContinuousInstant to)
{
    return PipelineStopwatch::milliseconds(from, to);
}

} // namespace

QString RecordingPipeline::PendingStartAction::description() const
{
    switch (kind) {
    case Kind::stop:
        return QStringLiteral("stop(StopRequest(requestedAt: %1 ns))")
            .arg(stopRequest ? stopRequest->requestedAt.time_since_epoch().count() : 0);
    case Kind::discard:
        return QStringLiteral("discard");
    case Kind::submitAsk:
        return QStringLiteral("submitAsk");
    }
    return {};
}

RecordingPipeline::RecordingPipeline(Collaborators collaborators, Timing timing, QObject* parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
    , m_now(timing.now ? std::move(timing.now)
                       : std::function<ContinuousInstant()>([] { return ContinuousClock::now(); }))
{
    Q_ASSERT(m_c.recorder && m_c.transcription && m_c.cleanupFormatter && m_c.indicator && m_c.auth && m_c.hotkeys
        && m_c.sounds && m_c.defaults);
    m_tapDecisionTimer = timing.makeTapTimer ? timing.makeTapTimer() : std::make_unique<ContinuousTimer>();
    connect(m_tapDecisionTimer.get(), &ContinuousTimer::timeout, this, &RecordingPipeline::tapWindowEnded);

    const QPointer<RecordingPipeline> self(this);
    m_c.recorder->onCaptureRefusedForUsageLimit = [self](std::optional<QUuid> id) {
        if (!self)
            return;
        self->queue([id](RecordingPipeline& pipeline) { return pipeline.endCaptureRefusedForUsageLimit(id); });
    };
    // Not queued: the capture's id and app are read now, while they still describe it,
    // and the save is under way before the stop that follows can look for it.
    m_c.recorder->onInterruptedCapture = [self](DictationCapture capture) {
        if (self)
            self->takeInterruptedCapture(std::move(capture));
    };
}

RecordingPipeline::~RecordingPipeline() = default;

void RecordingPipeline::setState(PipelineState state)
{
    m_state = state;
    emit stateChanged();
}

bool RecordingPipeline::copyToClipboard() const
{
    return m_c.defaults->boolValue(SettingsKeys::copyToClipboard, false);
}

void RecordingPipeline::queue(std::function<QCoro::Task<>(RecordingPipeline&)> operation)
{
    const QPointer<RecordingPipeline> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, operation = std::move(operation)] {
            if (self)
                fireAndForget(operation(*self));
        },
        Qt::QueuedConnection);
}

// --- wiring ---

void RecordingPipeline::wireUp()
{
    HotkeyHandling& hotkeys = *m_c.hotkeys;
    const QPointer<RecordingPipeline> self(this);
    // Each callback only stamps the key event's instant and queues the operation: the
    // hotkey service may be in the middle of its own event handling.
    hotkeys.onToggleRecord = [self] {
        if (!self)
            return;
        const StopRequest request = self->snapshot();
        self->queue([request](RecordingPipeline& p) { return p.handleTogglePress(request); });
    };
    hotkeys.onToggleRecordReleased = [self] {
        if (!self)
            return;
        const StopRequest request = self->snapshot();
        self->queue([request](RecordingPipeline& p) { return p.handleToggleRelease(request); });
    };
    hotkeys.onPrivatePaste = [self] {
        if (self)
            self->queue([](RecordingPipeline& p) { return p.privatePaste(); });
    };
    hotkeys.onCancelRecord = [self] {
        if (self)
            self->queue([](RecordingPipeline& p) { return p.cancelRecord(); });
    };
    hotkeys.onRewriteSelection = [self] {
        if (self)
            self->queue([](RecordingPipeline& p) { return p.rewriteSelection(RewriteStyle::natural); });
    };
    hotkeys.onBeginAsk = [self] {
        if (self)
            self->queue([](RecordingPipeline& p) { return p.beginAsk(); });
    };
    hotkeys.onSubmitAsk = [self] {
        if (self)
            self->queue([](RecordingPipeline& p) { return p.submitAsk(); });
    };
    hotkeys.registerHotkeys();
    prewarmMic();
    m_log.info(QStringLiteral("Pipeline wired — toggleRecord, privatePaste, and cancelRecord callbacks set"));
    m_log.info(QStringLiteral("Pipeline wired and hotkeys registered"));
}

void RecordingPipeline::prewarmMic()
{
    m_c.recorder->prewarmMic();
}

// --- record-key gestures ---

QCoro::Task<> RecordingPipeline::handleTogglePress(StopRequest stopRequest)
{
    const RecordingMode mode = RecordingModes::persisted(*m_c.defaults);
    m_log.info(QStringLiteral("Toggle press (mode=%1)"), RecordingModes::rawValue(mode));
    if (mode == RecordingMode::toggle) {
        auto toggle = toggleRecord(stopRequest);
        co_await toggle;
        co_return;
    }
    switch (m_holdSubState) {
    case HoldSubState::idle: {
        m_pressStartTime = now();
        m_promotedPress = false;
        m_holdSubState = HoldSubState::armed;
        auto toggle = toggleRecord();
        co_await toggle;
        co_return;
    }
    case HoldSubState::armed:
        co_return;
    case HoldSubState::awaitingSecondTap:
        m_tapDecisionTimer->stop();
        m_holdSubState = HoldSubState::continuousRecording;
        m_promotedPress = true;
        m_pressStartTime = now();
        m_log.info(QStringLiteral("HoldOrDoubleTap: double-tap → hands-free (capture already live)"));
        co_return;
    case HoldSubState::continuousRecording:
        m_pressStartTime = now();
        co_return;
    }
}

QCoro::Task<> RecordingPipeline::handleToggleRelease(StopRequest stopRequest)
{
    const RecordingMode mode = RecordingModes::persisted(*m_c.defaults);
    if (mode == RecordingMode::toggle)
        co_return;
    const auto held = m_pressStartTime ? std::chrono::duration_cast<std::chrono::nanoseconds>(now() - *m_pressStartTime)
                                       : std::chrono::nanoseconds(0);
    m_pressStartTime.reset();
    const bool isHold = held >= holdThreshold;

    switch (m_holdSubState) {
    case HoldSubState::idle:
    case HoldSubState::awaitingSecondTap:
        co_return;
    case HoldSubState::armed: {
        if (!m_isStarting && m_state != PipelineState::recording) {
            m_holdSubState = HoldSubState::idle;
            co_return;
        }
        if (!isHold) {
            m_holdSubState = HoldSubState::awaitingSecondTap;
            armTapDecision();
            m_log.info(QStringLiteral("HoldOrDoubleTap: quick tap — holding capture for %1s awaiting second tap"),
                QString::number(std::chrono::duration<double>(doubleTapWindow).count(), 'f', 6));
            co_return;
        }
        m_holdSubState = HoldSubState::idle;
        m_log.info(QStringLiteral("HoldOrDoubleTap: hold released after %1 ms → stop"),
            qint64(std::chrono::duration_cast<std::chrono::milliseconds>(held).count()));
        auto stop = requestStop(stopRequest);
        co_await stop;
        co_return;
    }
    case HoldSubState::continuousRecording: {
        if (m_promotedPress) {
            m_promotedPress = false;
            if (!isHold)
                co_return;
            m_log.info(QStringLiteral("HoldOrDoubleTap: second tap was held → stop on release"));
        } else if (isHold) {
            m_log.info(QStringLiteral("HoldOrDoubleTap: held hands-free stop → stop on release"));
        } else {
            m_log.info(QStringLiteral("HoldOrDoubleTap: single tap → stop"));
        }
        m_holdSubState = HoldSubState::idle;
        auto stop = requestStop(stopRequest);
        co_await stop;
        co_return;
    }
    }
}

QCoro::Task<> RecordingPipeline::toggleRecord(std::optional<StopRequest> stopRequest)
{
    if (!m_c.auth->isSignedIn()) {
        m_log.info(QStringLiteral("Toggle ignored — not signed in"));
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::signInRequired));
        co_return;
    }
    if (m_isStarting) {
        m_log.info(QStringLiteral("Toggle ignored — recording is still starting"));
        co_return;
    }
    switch (m_state) {
    case PipelineState::idle: {
        m_capturePurpose = CapturePurpose::dictation;
        auto start = startRecording();
        co_await start;
        co_return;
    }
    case PipelineState::recording: {
        if (m_capturePurpose == CapturePurpose::ask) {
            m_log.info(QStringLiteral("Toggle ignored — Ask is listening; submit with the up arrow"));
            co_return;
        }
        const StopRequest request = stopRequest ? *stopRequest : snapshot();
        auto stop = stopAndTranscribe(request);
        co_await stop;
        co_return;
    }
    case PipelineState::processing:
        m_log.info(QStringLiteral("Toggle ignored — currently transcribing"));
        co_return;
    }
}

QCoro::Task<> RecordingPipeline::requestStop(StopRequest request)
{
    if (m_capturePurpose != CapturePurpose::dictation)
        co_return;
    if (m_isStarting) {
        m_pendingStartAction = PendingStartAction::stop(request);
        m_log.info(QStringLiteral("Stop requested mid-start — deferred until the recorder is live"));
        co_return;
    }
    if (m_state == PipelineState::recording) {
        auto stop = stopAndTranscribe(request);
        co_await stop;
    }
}

QCoro::Task<> RecordingPipeline::requestDiscard()
{
    if (m_capturePurpose != CapturePurpose::dictation)
        co_return;
    if (m_isStarting) {
        m_pendingStartAction = PendingStartAction::discard();
        m_log.info(QStringLiteral("Discard requested mid-start — deferred until the recorder is live"));
        co_return;
    }
    auto discard = discardRecording();
    co_await discard;
}

void RecordingPipeline::armTapDecision()
{
    m_tapDecisionTimer->stop();
    m_tapDecisionTimer->start(doubleTapWindow);
}

void RecordingPipeline::tapWindowEnded()
{
    if (m_holdSubState != HoldSubState::awaitingSecondTap)
        return;
    m_holdSubState = HoldSubState::idle;
    fireAndForget(requestDiscard());
}

void RecordingPipeline::resetHoldGesture()
{
    m_tapDecisionTimer->stop();
    m_holdSubState = HoldSubState::idle;
    m_promotedPress = false;
    m_pressStartTime.reset();
}

// --- start, cancel, discard ---

QCoro::Task<> RecordingPipeline::startRecording()
{
    if (onRecordingWillStart)
        onRecordingWillStart();
    if (m_c.editWatcher)
        m_c.editWatcher->recordingWillStart();
    m_isStarting = true;
    m_pendingStartAction.reset();
    m_refusedDuringStart = false;

    std::optional<Workspace::FrontmostApplication> front;
    if (m_c.workspace)
        front = m_c.workspace->frontmostApplication();
    const ContinuousInstant micStart = now();
    m_run = std::make_shared<CaptureRun>(CaptureRun::started(front, now()));
    m_c.indicator->show(
        IndicatorState::simple(m_capturePurpose == CapturePurpose::ask ? IndicatorState::Kind::askRecording
                                                                       : IndicatorState::Kind::recording));
    m_c.sounds->play(SoundFeedback::Cue::start);

    const QPointer<RecordingPipeline> self(this);
    const std::optional<QString> bundleID = m_run->bundleID;
    const std::optional<QUuid> recordingID = m_run->recordingID;
    auto starting = m_c.recorder->start(bundleID, recordingID);
    const auto started = co_await starting;
    if (!self)
        co_return;

    if (!started) {
        handleStartFailure(started.error());
    } else {
        installAutoStop();
        setState(PipelineState::recording);
        m_c.hotkeys->registerCancelHotkey();
        m_log.info(QStringLiteral("⏱ mic live %1 ms after hotkey"), qint64(wholeMilliseconds(micStart, now())));
        m_c.transcription->warmUp();
        m_c.cleanupFormatter->warmUp();
        m_log.info(QStringLiteral("Recording started in %1"), loggableAppID(bundleID));

        auto applying = applyPendingStartAction();
        co_await applying;
        if (!self)
            co_return;
    }
    m_isStarting = false;
    m_pendingStartAction.reset();
    m_refusedDuringStart = false;
}

QCoro::Task<> RecordingPipeline::applyPendingStartAction()
{
    if (!m_pendingStartAction)
        co_return;
    const PendingStartAction action = *m_pendingStartAction;
    m_pendingStartAction.reset();
    m_log.info(QStringLiteral("Applying deferred %1 requested during start"), action.description());
    switch (action.kind) {
    case PendingStartAction::Kind::stop: {
        auto stop = stopAndTranscribe(*action.stopRequest);
        co_await stop;
        break;
    }
    case PendingStartAction::Kind::discard:
        if (m_refusedDuringStart) {
            auto end = endRefusedCapture();
            co_await end;
        } else {
            auto discard = discardRecording();
            co_await discard;
        }
        break;
    case PendingStartAction::Kind::submitAsk: {
        auto ask = stopAndAsk();
        co_await ask;
        break;
    }
    }
}

void RecordingPipeline::handleStartFailure(const StartFailure& failure)
{
    const auto* recorderError = std::get_if<AudioRecorderError>(&failure);
    const auto* liveError = std::get_if<LiveTranscriptionError>(&failure);
    const bool denied = recorderError && recorderError->kind == AudioRecorderError::Kind::permissionDenied;
    const bool liveNotAuthenticated = liveError && liveError->kind == LiveTranscriptionError::Kind::notAuthenticated;
    if (!denied && !liveNotAuthenticated)
        reportQuality(*m_run, AdminTranscriptionQualityCategory::error, QStringLiteral("audio_unprocessable"));
    m_c.hotkeys->resetAskGesture();
    m_capturePurpose = CapturePurpose::dictation;
    replaceRun();
    resetHoldGesture();
    if (denied) {
        if (recorderError->settingsOpened)
            m_log.error(QStringLiteral("Mic permission denied — opened System Settings"));
        else
            m_log.error(QStringLiteral("Mic permission denied"));
        m_c.sounds->play(SoundFeedback::Cue::error);
        m_c.indicator->show(IndicatorState::error(QStringLiteral("Enable mic in Settings, then retry")));
        return;
    }
    m_log.error(
        QStringLiteral("Start failed: %1"), recorderError ? recorderError->description() : liveError->description());
    m_c.sounds->play(SoundFeedback::Cue::error);
    m_c.indicator->show(IndicatorState::error(QStringLiteral("Couldn't start recording")));
}

void RecordingPipeline::installAutoStop()
{
    const QPointer<RecordingPipeline> self(this);
    m_c.recorder->onAutoStop = [self] {
        if (!self)
            return;
        const StopRequest request = self->snapshot();
        const std::weak_ptr<CaptureRun> capture = self->m_run;
        self->queue([request, capture](RecordingPipeline& p) -> QCoro::Task<> {
            // The stop runs a turn later: by then the capture may have been cancelled or
            // replaced, and a toggle would start a recording nobody asked for.
            if (p.m_state != PipelineState::recording || p.m_run != capture.lock()) {
                p.m_log.info(QStringLiteral("Auto-stop ignored — its capture has already ended"));
                return nothingToDo();
            }
            if (p.m_capturePurpose == CapturePurpose::ask)
                return p.submitAsk();
            return p.toggleRecord(request);
        });
    };
}

QCoro::Task<> RecordingPipeline::cancelRecord()
{
    if (m_isStarting) {
        m_pendingStartAction = PendingStartAction::discard();
        m_c.hotkeys->resetAskGesture();
        resetHoldGesture();
        m_log.info(QStringLiteral("Cancel requested while recorder is starting — deferred"));
        co_return;
    }
    auto ending = endCaptureUnheard(QStringLiteral("User cancelled recording"),
        IndicatorState::notice(QStringLiteral("Cancelled")), std::chrono::milliseconds(1200),
        SoundFeedback::Cue::cancelled);
    co_await ending;
}

QCoro::Task<> RecordingPipeline::discardRecording()
{
    if (m_state != PipelineState::recording)
        co_return;
    m_c.hotkeys->resetAskGesture();
    m_capturePurpose = CapturePurpose::dictation;
    replaceRun();
    const QPointer<RecordingPipeline> self(this);
    auto cancel = m_c.recorder->cancel();
    co_await cancel;
    if (!self)
        co_return;
    m_c.indicator->hide();
    setState(PipelineState::idle);
    m_c.hotkeys->unregisterCancelHotkey();
    m_log.info(QStringLiteral("HoldOrDoubleTap: no second tap → capture discarded"));
}

QCoro::Task<> RecordingPipeline::endCaptureRefusedForUsageLimit(std::optional<QUuid> clientRecordingId)
{
    const bool current = clientRecordingId && clientRecordingId == m_run->recordingID;
    if (current && m_isStarting) {
        m_pendingStartAction = PendingStartAction::discard();
        m_refusedDuringStart = true;
        m_log.info(QStringLiteral("Usage limit refused the capture while it starts — discard deferred"));
        co_return;
    }
    if (!current || m_state != PipelineState::recording) {
        m_log.info(QStringLiteral("Usage limit refusal for capture %1 ignored — not the running capture"),
            CleanupCallTrace::shortID(clientRecordingId));
        co_return;
    }
    auto end = endRefusedCapture();
    co_await end;
}

QCoro::Task<> RecordingPipeline::endRefusedCapture()
{
    auto ending = endCaptureUnheard(QStringLiteral("Capture refused: usage limit reached"),
        IndicatorState::simple(IndicatorState::Kind::usageLimitReached), std::nullopt, SoundFeedback::Cue::error);
    co_await ending;
}

QCoro::Task<> RecordingPipeline::endCaptureUnheard(
    QString logLine, IndicatorState shown, std::optional<std::chrono::milliseconds> fadeAfter, SoundFeedback::Cue cue)
{
    if (m_state != PipelineState::recording)
        co_return;
    m_c.hotkeys->resetAskGesture();
    m_capturePurpose = CapturePurpose::dictation;
    m_log.info(logLine);
    resetHoldGesture();
    replaceRun();
    const QPointer<RecordingPipeline> self(this);
    auto cancel = m_c.recorder->cancel();
    co_await cancel;
    if (!self)
        co_return;
    if (fadeAfter)
        m_c.indicator->show(shown, *fadeAfter);
    else
        m_c.indicator->show(shown);
    m_c.sounds->play(cue);
    setState(PipelineState::idle);
    m_c.hotkeys->unregisterCancelHotkey();
}

// --- stop ---

QCoro::Task<> RecordingPipeline::stopAndTranscribe(StopRequest request)
{
    // The road holds its own run: a cancel, or the next capture, puts another in its place.
    const std::shared_ptr<CaptureRun> run = m_run;
    PipelineStopwatch& sw = run->stopwatch;
    sw = PipelineStopwatch(request.requestedAt, m_now);
    sw.rid = CleanupCallTrace::shortID(run->recordingID);
    resetHoldGesture();
    setState(PipelineState::processing);
    m_c.sounds->play(SoundFeedback::Cue::stop);
    m_c.hotkeys->unregisterCancelHotkey();
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::processing));
    std::optional<std::int64_t> captureLength;
    if (run->startedAt)
        captureLength = wholeMilliseconds(*run->startedAt, request.requestedAt);
    run->startedAt.reset();
    const qint64 budget = LiveFinalBudget::milliseconds(captureLength);

    const QPointer<RecordingPipeline> self(this);
    auto stopping = m_c.recorder->stopCapture(budget);
    std::optional<DictationCapture> capture = co_await stopping;
    if (!self)
        co_return;

    if (!capture) {
        auto ending = endWithoutCapture(*run);
        co_await ending;
        if (self)
            endCapture();
        co_return;
    }

    sw.engine = capture->engine;
    if (capture->durationMs)
        sw.set(QStringLiteral("duration_ms"), QString::number(*capture->durationMs));
    sw.mark(QStringLiteral("stop_record"), QStringLiteral("local_asr"), capture->localASRMs);
    run->takeCapture(*capture);
    auto route = routeCapture(run, std::move(*capture));
    co_await route;
    if (!self)
        co_return;
    endCapture();
}

QCoro::Task<> RecordingPipeline::endWithoutCapture(CaptureRun& run)
{
    const QPointer<RecordingPipeline> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    reportQuality(run, AdminTranscriptionQualityCategory::error, QStringLiteral("audio_unprocessable"));
    const AudioRecorderState recorderState = m_c.recorder->state();
    // The audio a microphone failure left was handed over before this stop returned;
    // its save may still be running, and the notice says what became of it.
    bool savedForRetry = false;
    if (std::optional<QCoro::Task<bool>> saving = takeInterruptedSave()) {
        savedForRetry = co_await *saving;
        if (!self)
            co_return;
    }
    if (recorderState.kind == AudioRecorderState::Kind::error || savedForRetry) {
        QString message = recorderState.kind == AudioRecorderState::Kind::error
            ? recorderState.message.trimmed()
            : QStringLiteral("Microphone capture failed.");
        m_log.error(QStringLiteral("Recorder capture failed: %1"), message);
        if (savedForRetry) {
            if (!message.isEmpty() && !message.endsWith(u'.') && !message.endsWith(u'!') && !message.endsWith(u'?'))
                message += u'.';
            message = (message + QStringLiteral(" Recording saved for retry.")).trimmed();
        }
        m_c.indicator->show(IndicatorState::error(message));
        m_c.sounds->play(SoundFeedback::Cue::error);
    } else {
        m_log.error(QStringLiteral("Recorder returned no capture"));
        m_c.indicator->show(IndicatorState::notice(noTranscription));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
    }
    sw.mark(QStringLiteral("no_capture"));
    logSummary(sw);
}

void RecordingPipeline::endCapture()
{
    setState(PipelineState::idle);
    replaceRun();
}

void RecordingPipeline::reportQuality(const CaptureRun& run, AdminTranscriptionQualityCategory category,
    const QString& reason, std::optional<qint64> durationMs, const std::optional<QString>& engine)
{
    if (m_c.quality && run.recordingID)
        m_c.quality->report(*run.recordingID, category, reason, durationMs, engine);
}

// --- final delivery ---

QCoro::Task<bool> RecordingPipeline::deliverLiveStreamed(CaptureRun& run, QString text, bool aiProcessed)
{
    auto delivering = deliverLiveStreamedInto(run, std::move(text), aiProcessed);
    const std::optional<PasteDeliveryResult> delivered = co_await delivering;
    co_return delivered.has_value();
}

QCoro::Task<std::optional<RecordingPipeline::PasteDeliveryResult>> RecordingPipeline::deliverLiveStreamedInto(
    CaptureRun& run, QString text, bool aiProcessed)
{
    PipelineStopwatch& sw = run.stopwatch;
    if (!run.policy.cleanupRequested || !aiProcessed) {
        m_log.error(QStringLiteral("Rejected live final without strict verified AI completion"));
        sw.mark(QStringLiteral("live_ai_proof_missing"));
        co_return std::nullopt;
    }
    const QString trimmed = text.trimmed();
    sw.mark(QStringLiteral("live_final"));
    if (trimmed.isEmpty()) {
        m_log.info(QStringLiteral("Verified live final contained no speech — falling through to batch STT"));
        sw.mark(QStringLiteral("empty_live_final"));
        co_return std::nullopt;
    }
    const QPointer<RecordingPipeline> self(this);
    auto delivering = finalizeDelivery(run,
        { .text = trimmed,
            .attributionBundleID = run.bundleID,
            .aiProcessed = true,
            .quality = DeliveryQualityReport::completed(true),
            .historyEntryID = run.pendingID });
    const PasteDeliveryResult result = co_await delivering;
    if (!self)
        co_return result;
    sw.mark(QStringLiteral("paste_probe"), result.probeFinishedAt);
    sw.mark(QStringLiteral("paste_final"));
    const auto delivery = sw.noteDelivery(
        result.eventPosted, result.eventPostedAt, 1500, LiveFinalBudget::pasteDeadlineMilliseconds(run.durationMs));
    m_log.info(QStringLiteral("⏱ verified AI final delivery (%1 chars, stop_to_post_ms=%2, paste=%3, latency=%4)"),
        qint64(TextUnits::graphemeCount(trimmed)), qint64(delivery.stopToPostMs),
        result.eventPosted ? QStringLiteral("posted") : QStringLiteral("not-posted"),
        PasteLatencyStatuses::text(delivery.status));
    logSummary(sw);
    co_return result;
}

QCoro::Task<RecordingPipeline::PasteDeliveryResult> RecordingPipeline::finalizeDelivery(
    CaptureRun& run, Delivery delivery)
{
    const QString& text = delivery.text;
    const bool aiProcessed = delivery.aiProcessed;
    const std::optional<QUuid> trackedID = run.recordingID;
    const std::optional<QString> startAppName
        = delivery.attributionBundleID == run.bundleID ? run.startAppName : std::nullopt;
    const QPointer<RecordingPipeline> self(this);

    auto pasting = pasteOrPresentWithTiming(text, aiProcessed);
    PasteDeliveryResult pasted = co_await pasting;
    if (!self)
        co_return pasted;
    if (m_c.scheduleUsageRefresh)
        m_c.scheduleUsageRefresh();

    auto adding = addDictationToHistory(run, delivery);
    const bool persisted = co_await adding;
    if (!self)
        co_return pasted;
    if (!persisted) {
        m_log.error(QStringLiteral("Complete transcription could not be persisted to private history"));
        run.unkeptDelivery = std::pair(text, aiProcessed);
    }

    if (delivery.quality.report) {
        const auto finding = TranscriptionQualityMapping::deliveryOutcome(
            pasted.eventPosted, delivery.quality.cleanupRequested, aiProcessed, text, run.durationMs);
        if (finding && finding->category != AdminTranscriptionQualityCategory::success && run.recordingID
            && m_c.quality)
            m_c.quality->report(*run.recordingID, finding->category, finding->reason, run.durationMs);
    }

    if (pasted.eventPosted) {
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::done));
        if (aiProcessed && m_c.editWatcher)
            m_c.editWatcher->watch(text);
    }

    if (m_c.pasteTargets && m_c.pasteTargetTracking && trackedID && pasted.pasteAttempt) {
        PasteTrackingContext context;
        context.clientRecordingId = *trackedID;
        context.startApp = PasteAppIdentity { delivery.attributionBundleID, startAppName, std::nullopt };
        context.textLength = text.size();
        m_c.pasteTargetTracking->track(*pasted.pasteAttempt, context, *m_c.pasteTargets);
    }

    PasteDeliveryResult result;
    result.eventPosted = pasted.eventPosted;
    result.eventPostedAt = pasted.eventPostedAt;
    result.historyPersisted = persisted;
    result.probeFinishedAt = pasted.probeFinishedAt;
    co_return result;
}

QCoro::Task<RecordingPipeline::PasteDeliveryResult> RecordingPipeline::pasteOrPresentWithTiming(
    QString text, bool aiProcessed)
{
    const ContinuousInstant started = now();
    const QPointer<RecordingPipeline> self(this);
    auto probing = m_c.paste->focusedPasteSnapshot();
    PasteFocusSnapshot snapshot = co_await probing;
    PasteDeliveryResult result;
    if (!self)
        co_return result;
    result.probeFinishedAt = now();
    const qint64 probeMs = wholeMilliseconds(started, *result.probeFinishedAt);

    if (snapshot.focus == EditableFocus::notEditable) {
        m_log.info(QStringLiteral("No editable focus — presenting result panel instead of pasting (%1 chars)"),
            qint64(TextUnits::graphemeCount(text)));
        m_c.indicator->show(IndicatorState::result(text, aiProcessed));
        result.pasteAttempt = PasteAttempt { std::move(snapshot), PasteAttempt::Result::noTextField(), probeMs };
        co_return result;
    }

    auto pasting = m_c.paste->pasteWithOutcome(text, std::nullopt, copyToClipboard(), std::chrono::milliseconds(150));
    const PasteOutcome outcome = co_await pasting;
    if (!self)
        co_return result;
    if (outcome.eventWasPosted()) {
        const ContinuousInstant postedAt = now();
        result.eventPosted = true;
        result.eventPostedAt = postedAt;
        result.pasteAttempt = PasteAttempt { std::move(snapshot), PasteAttempt::Result::posted(postedAt), probeMs };
        co_return result;
    }
    m_log.error(QStringLiteral("Paste was not posted; presenting the complete transcription for manual paste"));
    m_c.indicator->show(IndicatorState::result(text, aiProcessed));
    result.pasteAttempt
        = PasteAttempt { std::move(snapshot), PasteAttempt::Result::notPosted(*outcome.failure()), probeMs };
    co_return result;
}

RecordingPipeline::StoresAttachment RecordingPipeline::attachedStores() const
{
    return { m_c.history ? m_c.history->attachment() : 0, m_c.pending ? m_c.pending->attachment() : 0 };
}

bool RecordingPipeline::captureStoresChanged() const
{
    return m_captureStores && *m_captureStores != attachedStores();
}

std::shared_ptr<void> RecordingPipeline::noteCaptureStores()
{
    m_captureStores = attachedStores();
    const QPointer<RecordingPipeline> self(this);
    return std::shared_ptr<void>(nullptr, [self](void*) {
        if (self)
            self->m_captureStores.reset();
    });
}

QCoro::Task<bool> RecordingPipeline::addDictationToHistory(CaptureRun& run, Delivery entry)
{
    const std::optional<QUuid> id = entry.historyEntryID;
    QString text = std::move(entry.text);
    std::optional<QString> source = std::move(entry.attributionBundleID);
    bool aiProcessed = entry.aiProcessed;
    if (captureStoresChanged()) {
        m_log.error(
            QStringLiteral("The account changed during delivery — nothing written to the new account's History"));
        co_return false;
    }
    uploadCaptureAudio(run);
    std::optional<QString> windowName;
    if (source && m_c.workspace)
        windowName = FrontmostApp::windowTitle(*m_c.workspace, source);
    // A queued capture's row may hold its only transcript (an on-device text whose
    // clean-up failed, a live draft the user saw): a result without text keeps that row
    // as it is and only links the recording to it.
    if (id && TextUnits::trimWhitespaceAndNewlines(text).isEmpty()) {
        for (const ClipboardEntry& entry : m_c.history->entries()) {
            if (entry.id != *id || TextUnits::trimWhitespaceAndNewlines(entry.text).isEmpty())
                continue;
            m_log.info(QStringLiteral("History already holds a text for this capture — only its recording is linked"));
            text = entry.text;
            source = entry.sourceBundleID;
            windowName = entry.windowName;
            aiProcessed = entry.aiProcessed;
            break;
        }
    }
    const std::optional<QByteArray> audio = run.recording;
    const bool hasText = !TextUnits::trimWhitespaceAndNewlines(text).isEmpty();
    const QPointer<RecordingPipeline> self(this);
    auto adding = m_c.history->add(id, std::move(text), std::move(source), std::move(windowName), aiProcessed, audio);
    const bool added = co_await adding;
    if (self && added && hasText)
        run.keptInHistory = true;
    co_return added;
}

void RecordingPipeline::uploadCaptureAudio(const CaptureRun& run)
{
    if (!m_c.uploader || !run.uploadsRecording())
        return;
    m_c.uploader->upload(*run.recording, *run.recordingID, *run.uploadURL, *run.objectKey);
}

void RecordingPipeline::reportQuality(const CaptureRun& run, const TranscriptionError& error,
    std::optional<qint64> durationMs, const std::optional<QString>& engine)
{
    const auto finding = TranscriptionQualityMapping::report(error);
    if (finding && run.recordingID && m_c.quality)
        m_c.quality->report(*run.recordingID, finding->category, finding->reason, durationMs, engine);
}

// --- text choice and failure presentation ---

std::optional<QString> RecordingPipeline::firstNonEmpty(const QList<std::optional<QString>>& candidates)
{
    for (const auto& candidate : candidates) {
        if (!candidate)
            continue;
        QString trimmed = candidate->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

std::optional<QByteArray> RecordingPipeline::firstNonEmptyData(const QList<std::optional<QByteArray>>& candidates)
{
    for (const auto& candidate : candidates)
        if (candidate && !candidate->isEmpty())
            return candidate;
    return std::nullopt;
}

QString RecordingPipeline::deliveryText(const TranscriptionResponse& response, const TranscriptionRequest& request)
{
    const QString text = response.text.trimmed();
    if (!request.cleanupEnabled && request.fillerWordsEnabled)
        return FillerWordRemover::remove(text, request.fillerWords);
    return text;
}

// --- summaries and notices ---

void RecordingPipeline::logSummary(const PipelineStopwatch& sw)
{
    const QString summary = sw.summary();
    m_log.info(QStringLiteral("%1"), summary);
    if (onSummary)
        onSummary(summary);
}

void RecordingPipeline::handleTranscriptionError(const TranscriptionError& error, bool asking)
{
    const auto notice = TranscriptionErrorNotice::forError(error, asking);
    m_log.error(QStringLiteral("%1"), notice.logLine);
    m_c.indicator->show(notice.state);
    m_c.sounds->play(SoundFeedback::Cue::error);
}

} // namespace quorvik

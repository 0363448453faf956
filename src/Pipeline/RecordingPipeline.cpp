#include "Pipeline/RecordingPipeline.h"

#include "Hotkeys/RecordingMode.h"
#include "Transcription/CleanupCallTrace.h"
#include "Utilities/FireAndForget.h"

#include <QMetaEnum>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>

namespace quorvik {

namespace {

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
    case Kind::beginAsk:
        return QStringLiteral("beginAsk");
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
    replaceRun();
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

RecordingPipeline::~RecordingPipeline()
{
    // A capture's road may still be waiting on a collaborator: it does nothing more.
    m_run->disconnect(this);
    m_run->abort();
    m_ask->abort();
    m_rewrite->abort();
    m_cleanupRetry->abort();
    m_historyRetry->abort();
    m_pendingRetry->abort();
    m_delivery->abort();
    m_recovery->abort();
}

std::shared_ptr<CaptureRun> RecordingPipeline::runFor(CaptureRun::State state)
{
    return std::make_shared<CaptureRun>(m_c, m_delivery, m_recovery, std::move(state));
}

void RecordingPipeline::replaceRun(CaptureRun::State state)
{
    const std::shared_ptr<CaptureRun> ended = std::exchange(m_run, runFor(std::move(state)));
    // The run the stop carries ends the capture by its end; a cancelled one no longer
    // counts by then.
    connect(m_run.get(), &CaptureRun::finished, this, [this, run = std::weak_ptr(m_run)] {
        if (run.lock() == m_run)
            endCapture();
    });
    if (ended)
        ended->abort();
}

void RecordingPipeline::setState(PipelineState state)
{
    m_state = state;
    emit stateChanged();
}

void RecordingPipeline::queue(std::function<QCoro::Task<>(RecordingPipeline&)> operation)
{
    // Posted to the pipeline itself: a pipeline destroyed before the turn drops the call.
    QMetaObject::invokeMethod(
        this, [this, operation = std::move(operation)] { fireAndForget(operation(*this)); }, Qt::QueuedConnection);
}

// --- wiring ---

void RecordingPipeline::wireUp()
{
    HotkeyHandling& hotkeys = *m_c.hotkeys;
    const QPointer<RecordingPipeline> self(this);
    // Each callback only stamps the key event's instant and queues the operation: the
    // hotkey service may be in the middle of its own event handling.
    const auto queued = [self](QCoro::Task<> (RecordingPipeline::*operation)(StopRequest)) {
        return [self, operation] {
            if (!self)
                return;
            const StopRequest request = self->snapshot();
            self->queue([request, operation](RecordingPipeline& p) { return (p.*operation)(request); });
        };
    };
    const auto queuedPlain = [self](std::function<QCoro::Task<>(RecordingPipeline&)> operation) {
        return [self, operation] {
            if (self)
                self->queue(operation);
        };
    };
    hotkeys.onToggleRecord = queued(&RecordingPipeline::handleTogglePress);
    hotkeys.onToggleRecordReleased = queued(&RecordingPipeline::handleToggleRelease);
    hotkeys.onPrivatePaste = queuedPlain(&RecordingPipeline::privatePaste);
    hotkeys.onCancelRecord = queuedPlain(&RecordingPipeline::cancelRecord);
    hotkeys.onRewriteSelection
        = queuedPlain([](RecordingPipeline& p) { return p.rewriteSelection(RewriteStyle::natural); });
    hotkeys.onBeginAsk = queuedPlain(&RecordingPipeline::beginAsk);
    hotkeys.onSubmitAsk = queuedPlain(&RecordingPipeline::submitAsk);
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
    const ContinuousInstant pressedAt = now();
    if (mode == RecordingMode::toggle) {
        auto toggle = toggleFromPress(pressedAt, stopRequest);
        co_await toggle;
        co_return;
    }
    switch (m_holdSubState) {
    case HoldSubState::idle: {
        m_pressStartTime = pressedAt;
        m_promotedPress = false;
        m_holdSubState = HoldSubState::armed;
        auto toggle = toggleFromPress(pressedAt, std::nullopt);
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

QCoro::Task<> RecordingPipeline::toggleFromPress(ContinuousInstant pressedAt, std::optional<StopRequest> stopRequest)
{
    const bool wasLive = m_isStarting || m_state != PipelineState::idle;
    // Runs inline up to the recorder's start, so the new run is in place on return.
    auto toggle = toggleRecord(stopRequest);
    if (!wasLive && (m_isStarting || m_state == PipelineState::recording)
        && m_capturePurpose == CapturePurpose::dictation)
        m_startingPress = StartingPress { pressedAt, m_run };
    co_await toggle;
}

QCoro::Task<> RecordingPipeline::handleToggleRelease(StopRequest stopRequest)
{
    m_startingPress.reset();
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

bool RecordingPipeline::startGivesWayToAsk() const
{
    return m_pendingStartAction && m_pendingStartAction->kind == PendingStartAction::Kind::beginAsk;
}

QCoro::Task<> RecordingPipeline::requestStop(StopRequest request)
{
    if (m_capturePurpose != CapturePurpose::dictation || startGivesWayToAsk())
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
    if (m_capturePurpose != CapturePurpose::dictation || startGivesWayToAsk())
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
    replaceRun(CaptureRun::State::started(front, now()));
    m_c.indicator->show(
        IndicatorState::simple(m_capturePurpose == CapturePurpose::ask ? IndicatorState::Kind::askRecording
                                                                       : IndicatorState::Kind::recording));
    m_c.sounds->play(SoundFeedback::Cue::start);

    // Nothing replaces the run while the recorder starts (every other road waits for
    // `m_isStarting`): only the pipeline's end aborts it then.
    const std::shared_ptr<CaptureRun> run = m_run;
    const std::optional<QString> bundleID = run->record().bundleID;
    const std::optional<QUuid> recordingID = run->record().recordingID;
    auto starting = m_c.recorder->start(bundleID, recordingID);
    const auto started = co_await starting;
    if (run->isAborted())
        co_return;

    if (!started) {
        handleStartFailure(started.error());
    } else {
        installAutoStop();
        setState(PipelineState::recording);
        m_c.hotkeys->registerCancelHotkey();
        m_log.info(
            QStringLiteral("⏱ mic live %1 ms after hotkey"), qint64(PipelineStopwatch::milliseconds(micStart, now())));
        m_c.transcription->warmUp();
        m_c.cleanupFormatter->warmUp();
        m_log.info(QStringLiteral("Recording started in %1"), loggableAppID(bundleID));

        // The replayed road ends this run or replaces it, and the start is over only
        // once it returns: the pipeline itself is what must still be there.
        const QPointer<RecordingPipeline> self(this);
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
    case PendingStartAction::Kind::beginAsk: {
        auto dropping = dropDictationForAsk();
        const bool dropped = co_await dropping;
        if (!dropped)
            co_return;
        auto ask = startAsk();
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
        m_delivery->reportQuality(
            m_run->record(), AdminTranscriptionQualityCategory::error, QStringLiteral("audio_unprocessable"));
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
    auto ending = endCaptureUnheard(
        { QStringLiteral("User cancelled recording"), IndicatorState::notice(QStringLiteral("Cancelled")),
            std::chrono::milliseconds(1200), SoundFeedback::Cue::cancelled });
    co_await ending;
}

QCoro::Task<> RecordingPipeline::discardRecording()
{
    if (m_state != PipelineState::recording)
        co_return;
    m_c.hotkeys->resetAskGesture();
    m_capturePurpose = CapturePurpose::dictation;
    auto dropping = dropCapture();
    const bool dropped = co_await dropping;
    if (!dropped)
        co_return;
    m_c.indicator->hide();
    setState(PipelineState::idle);
    m_c.hotkeys->unregisterCancelHotkey();
    m_log.info(QStringLiteral("HoldOrDoubleTap: no second tap → capture discarded"));
}

QCoro::Task<> RecordingPipeline::endCaptureRefusedForUsageLimit(std::optional<QUuid> clientRecordingId)
{
    const bool current = clientRecordingId && clientRecordingId == m_run->record().recordingID;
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
    auto ending = endCaptureUnheard({ QStringLiteral("Capture refused: usage limit reached"),
        IndicatorState::simple(IndicatorState::Kind::usageLimitReached), std::nullopt, SoundFeedback::Cue::error });
    co_await ending;
}

QCoro::Task<> RecordingPipeline::endCaptureUnheard(UnheardEnd end)
{
    if (m_state != PipelineState::recording)
        co_return;
    m_c.hotkeys->resetAskGesture();
    m_capturePurpose = CapturePurpose::dictation;
    m_log.info(end.logLine);
    resetHoldGesture();
    auto dropping = dropCapture();
    const bool dropped = co_await dropping;
    if (!dropped)
        co_return;
    if (end.fadeAfter)
        m_c.indicator->show(end.shown, *end.fadeAfter);
    else
        m_c.indicator->show(end.shown);
    m_c.sounds->play(end.cue);
    setState(PipelineState::idle);
    m_c.hotkeys->unregisterCancelHotkey();
}

// --- stop ---

QCoro::Task<> RecordingPipeline::stopAndTranscribe(StopRequest request)
{
    // The road holds its own run: a cancel, or the next capture, puts another in its place.
    const std::shared_ptr<CaptureRun> run = m_run;
    const qint64 budget = run->stopAt(request.requestedAt, m_now);
    resetHoldGesture();
    setState(PipelineState::processing);
    m_c.sounds->play(SoundFeedback::Cue::stop);
    m_c.hotkeys->unregisterCancelHotkey();

    // The run ends the capture when its road ends (`finished`).
    auto stopping = run->stop(budget);
    co_await stopping;
}

QCoro::Task<bool> RecordingPipeline::dropCapture()
{
    replaceRun();
    const QPointer<RecordingPipeline> self(this);
    auto cancel = m_c.recorder->cancel();
    co_await cancel;
    co_return bool(self);
}

void RecordingPipeline::endCapture()
{
    setState(PipelineState::idle);
    replaceRun();
}

void RecordingPipeline::takeInterruptedCapture(DictationCapture capture)
{
    if (m_capturePurpose == CapturePurpose::ask) {
        // A question cut short is not a dictation: a retry would paste it.
        m_log.info(QStringLiteral("Ask capture cut short by a microphone failure — its audio is not kept"));
        return;
    }
    m_run->takeInterruptedCapture(std::move(capture));
}

// --- Ask by voice ---

QCoro::Task<> RecordingPipeline::beginAsk()
{
    if (!m_c.auth->isSignedIn()) {
        m_c.hotkeys->resetAskGesture();
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::signInRequired));
        co_return;
    }
    if (m_state == PipelineState::processing) {
        m_c.hotkeys->resetAskGesture();
        co_return;
    }
    const bool captureLive = m_isStarting || m_state == PipelineState::recording;
    if (captureLive && m_capturePurpose == CapturePurpose::ask) {
        // A second begin gesture while the question is being recorded submits it.
        auto submit = submitAsk();
        co_await submit;
        co_return;
    }
    if (captureLive && askChordCompletesStartingPress()) {
        // The record key is the chord's modifier (Right Ctrl and Right Ctrl + Space):
        // its press started a dictation a moment before the chord's key came.
        m_startingPress.reset();
        if (m_isStarting) {
            m_pendingStartAction = PendingStartAction::beginAsk();
            m_log.info(QStringLiteral("Ask chord completed the record key's press mid-start — deferred"));
            co_return;
        }
        auto dropping = dropDictationForAsk();
        const bool dropped = co_await dropping;
        if (!dropped)
            co_return;
        if (m_isStarting || m_state != PipelineState::idle) {
            m_c.hotkeys->resetAskGesture();
            co_return;
        }
    } else if (captureLive) {
        m_c.hotkeys->resetAskGesture();
        m_log.info(QStringLiteral("Ask ignored — dictation is already in flight"));
        co_return;
    }
    auto ask = startAsk();
    co_await ask;
}

QCoro::Task<> RecordingPipeline::startAsk()
{
    m_capturePurpose = CapturePurpose::ask;
    m_pendingStartAction.reset();
    resetHoldGesture();
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::askRecording));
    auto start = startRecording();
    co_await start;
}

bool RecordingPipeline::askChordCompletesStartingPress() const
{
    if (m_capturePurpose != CapturePurpose::dictation || !m_startingPress || m_startingPress->run.lock() != m_run)
        return false;
    if (m_pendingStartAction && m_pendingStartAction->kind != PendingStartAction::Kind::beginAsk)
        return false; // a stop or discard already asked for wins
    return now() - m_startingPress->at < askChordWindow || !m_c.recorder->heardSpeech();
}

QCoro::Task<bool> RecordingPipeline::dropDictationForAsk()
{
    m_log.info(QStringLiteral("Ask chord completed the record key's press — its dictation is dropped"));
    resetHoldGesture();
    auto dropping = dropCapture();
    const bool dropped = co_await dropping;
    if (!dropped)
        co_return false;
    setState(PipelineState::idle);
    m_c.hotkeys->unregisterCancelHotkey();
    co_return true;
}

QCoro::Task<> RecordingPipeline::submitAsk()
{
    if (m_capturePurpose != CapturePurpose::ask) {
        m_c.hotkeys->resetAskGesture();
        co_return;
    }
    if (m_isStarting) {
        m_pendingStartAction = PendingStartAction::submitAsk();
        m_log.info(QStringLiteral("Ask submit requested while recorder is starting"));
        co_return;
    }
    if (m_state == PipelineState::recording) {
        auto ask = stopAndAsk();
        co_await ask;
        co_return;
    }
    m_c.hotkeys->resetAskGesture();
}

QCoro::Task<> RecordingPipeline::stopAndAsk()
{
    m_c.hotkeys->resetAskGesture();
    resetHoldGesture();
    setState(PipelineState::processing);
    m_c.sounds->play(SoundFeedback::Cue::stop);
    m_c.hotkeys->unregisterCancelHotkey();
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::askProcessing));
    m_run->forgetStart();

    // The question's road is the Ask job's from the stop on: the pipeline's end aborts it.
    const std::shared_ptr<AskRoad> ask = m_ask;
    // A question has no live final worth waiting for: the batch answer covers it.
    auto stopping = m_c.recorder->stopCapture(std::nullopt);
    std::optional<DictationCapture> capture = co_await stopping;
    if (ask->isAborted())
        co_return;
    auto answering = ask->answer(std::move(capture), m_run->record().bundleID);
    co_await answering;
    if (ask->isAborted())
        co_return;
    setState(PipelineState::idle);
    replaceRun();
    m_capturePurpose = CapturePurpose::dictation;
}

// --- the side roads, under the interlock ---

bool RecordingPipeline::refusesWhileBusy(const QString& ignoredLine) const
{
    if (m_state == PipelineState::idle)
        return false;
    m_log.info(ignoredLine);
    return true;
}

bool RecordingPipeline::refusesSignedOut() const
{
    if (m_c.auth->isSignedIn())
        return false;
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::signInRequired));
    m_c.sounds->play(SoundFeedback::Cue::error);
    return true;
}

QCoro::Task<> RecordingPipeline::privatePaste()
{
    const std::shared_ptr<CaptureDelivery> delivery = m_delivery;
    auto pasting = delivery->pasteLatest();
    co_await pasting;
}

QCoro::Task<> RecordingPipeline::rewriteSelection(RewriteStyle style)
{
    auto run = runSelectionRewrite(m_rewrite->inStyle(style));
    co_await run;
}

QCoro::Task<> RecordingPipeline::runTransform(QUuid id)
{
    std::optional<SelectionRewrite::Request> request = m_rewrite->transform(id);
    if (!request)
        co_return;
    auto run = runSelectionRewrite(std::move(*request));
    co_await run;
}

QCoro::Task<> RecordingPipeline::runSelectionRewrite(SelectionRewrite::Request request)
{
    if (!m_c.auth->isSignedIn())
        m_log.info(QStringLiteral("%1 ignored — not signed in"), request.label);
    if (refusesSignedOut())
        co_return;
    // Checked and set before the first suspension, so a second press is refused here.
    if (m_state != PipelineState::idle) {
        m_log.info(QStringLiteral("%1 ignored — pipeline busy (state=%2)"), request.label,
            QString::fromLatin1(QMetaEnum::fromType<PipelineState>().valueToKey(int(m_state))));
        co_return;
    }
    PipelineStopwatch sw(now(), m_now);
    setState(PipelineState::processing);
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::processing));
    const std::shared_ptr<SelectionRewrite> rewrite = m_rewrite;
    auto rewriting = rewrite->run(sw, std::move(request));
    co_await rewriting;
    if (rewrite->isAborted())
        co_return;
    setState(PipelineState::idle);
    m_delivery->logSummary(sw);
}

QCoro::Task<> RecordingPipeline::retryFailedCleanup()
{
    if (!m_delivery->failedCleanupOffer()
        || refusesWhileBusy(QStringLiteral("Reframe retry ignored — pipeline is already active")) || refusesSignedOut())
        co_return;
    setState(PipelineState::processing);
    const std::shared_ptr<CleanupRetry> job = m_cleanupRetry;
    auto retrying = job->run(*m_delivery->failedCleanupOffer());
    co_await retrying;
    if (!job->isAborted())
        setState(PipelineState::idle);
}

QCoro::Task<> RecordingPipeline::transcribeHistoryRecording(QUuid id)
{
    if (refusesWhileBusy(QStringLiteral("History re-transcribe ignored — pipeline is already active"))
        || refusesSignedOut())
        co_return;
    std::optional<ClipboardEntry> entry = m_historyRetry->retriable(id);
    if (!entry)
        co_return;
    setState(PipelineState::processing);
    const std::shared_ptr<HistoryRetry> job = m_historyRetry;
    auto retrying = job->run(id, std::move(*entry));
    co_await retrying;
    if (!job->isAborted())
        setState(PipelineState::idle);
}

QCoro::Task<> RecordingPipeline::retryPending(std::optional<QSet<QUuid>> ids)
{
    const std::shared_ptr<PendingRetry> job = m_pendingRetry;
    auto selecting = job->select(std::move(ids));
    QList<PendingItem> selected = co_await selecting;
    if (job->isAborted() || selected.isEmpty() || refusesSignedOut()
        || refusesWhileBusy(QStringLiteral("Pending retry ignored — pipeline is already active")))
        co_return;
    setState(PipelineState::processing);
    auto retrying = job->run(std::move(selected));
    co_await retrying;
    if (!job->isAborted())
        setState(PipelineState::idle);
}

} // namespace quorvik

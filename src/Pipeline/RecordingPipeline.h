#pragma once

#include "Assistant/RewriteStyle.h"
#include "Assistant/TransformService.h"
#include "Audio/AudioRecorderError.h"
#include "Dictation/DictationCapture.h"
#include "Indicator/IndicatorState.h"
#include "Live/LiveTranscriptionError.h"
#include "Logging/Logger.h"
#include "Pipeline/AskRoad.h"
#include "Pipeline/CaptureDelivery.h"
#include "Pipeline/CaptureRecovery.h"
#include "Pipeline/CaptureRun.h"
#include "Pipeline/CleanupRetry.h"
#include "Pipeline/HistoryRetry.h"
#include "Pipeline/PendingRetry.h"
#include "Pipeline/PipelineCollaborators.h"
#include "Pipeline/SelectionRewrite.h"
#include "Shell/SoundFeedback.h"
#include "Utilities/ContinuousClock.h"
#include "Utilities/ContinuousTimer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quorvik {

// Turns the user's record-key gestures into captures: the gesture machine of
// hold-or-double-tap mode, the start with its deferred stop or discard, cancel and
// discard, and the stop with its live-final budget; from there the capture's
// `CaptureRun` carries it to its end. The other operations (Ask, the selection rewrite, the retries)
// run their roads under the pipeline's interlock. One object for the life of the
// process, built by the service container; main thread only. Every operation runs in a
// task of its own, so operations interleave at their suspension points; `state`,
// `isStarting` and the pending start action are the only interlocks, and the capture
// under way is one `CaptureRun`, which the pipeline starts, holds and aborts.
class RecordingPipeline : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvik::RecordingPipeline::PipelineState state READ state WRITE setState NOTIFY stateChanged)
public:
    enum class PipelineState { idle, recording, processing };
    Q_ENUM(PipelineState)
    enum class CapturePurpose { dictation, ask };
    enum class HoldSubState { idle, armed, awaitingSecondTap, continuousRecording };
    using Collaborators = PipelineCollaborators;

    // When the user asked to stop: stamped in the hotkey callback, before the hop to
    // the main loop, so a stop is timed from the key event.
    struct StopRequest {
        ContinuousInstant requestedAt;
        bool operator==(const StopRequest&) const = default;
    };

    // What was asked for while the recorder was still starting, replayed once it is live.
    struct PendingStartAction {
        enum class Kind { stop, discard, submitAsk, beginAsk };
        Kind kind = Kind::discard;
        std::optional<StopRequest> stopRequest; // for `stop`

        static PendingStartAction stop(StopRequest request) { return { Kind::stop, request }; }
        static PendingStartAction discard() { return { Kind::discard, std::nullopt }; }
        static PendingStartAction submitAsk() { return { Kind::submitAsk, std::nullopt }; }
        // The Ask chord completed the record key's press: the dictation makes way for it.
        static PendingStartAction beginAsk() { return { Kind::beginAsk, std::nullopt }; }
        bool operator==(const PendingStartAction&) const = default;
        // The case name; a stop adds its request's instant.
        QString description() const;
    };

    // The clock and the double-tap wait; real ones when left empty.
    struct Timing {
        std::function<ContinuousInstant()> now;
        std::function<std::unique_ptr<ContinuousTimer>()> makeTapTimer;
    };

    static constexpr std::chrono::milliseconds holdThreshold { 200 };
    static constexpr std::chrono::milliseconds doubleTapWindow { 400 };
    // The Ask chord's key within this of the record key's press, or before the capture
    // that press started has heard speech, makes the press the chord's modifier: its
    // dictation is dropped and the Ask begins.
    static constexpr std::chrono::milliseconds askChordWindow { 500 };

    // Installs the recorder's usage-limit refusal and interrupted-capture handlers,
    // replacing any others.
    explicit RecordingPipeline(Collaborators collaborators, Timing timing = {}, QObject* parent = nullptr);
    ~RecordingPipeline() override;

    // Connects the hotkey service's seven callbacks, registers the hotkeys and readies
    // the microphone. Called once, right after construction.
    void wireUp();
    // Readies the microphone and a live connection ahead of the first capture.
    void prewarmMic();

    PipelineState state() const { return m_state; }
    // Every assignment is signalled, also of the value already held.
    void setState(PipelineState state);

    // Called first thing whenever a capture starts (the container stops playback).
    std::function<void()> onRecordingWillStart;
    // Receives each timing summary right after it is logged.
    std::function<void(const QString&)> onSummary;

    // The record key, as its callbacks deliver it.
    QCoro::Task<> handleTogglePress(StopRequest stopRequest);
    QCoro::Task<> handleToggleRelease(StopRequest stopRequest);
    // The guarded start-or-stop of a dictation (the indicator's button, the tray item,
    // the auto-stop); without a request the stop is timed from now.
    QCoro::Task<> toggleRecord(std::optional<StopRequest> stopRequest = std::nullopt);
    // The user cancelled: the capture is dropped with a notice and a cue.
    QCoro::Task<> cancelRecord();
    // The server refused the capture with this id for the usage limit.
    QCoro::Task<> endCaptureRefusedForUsageLimit(std::optional<QUuid> clientRecordingId);

    // The operations of the other hotkeys: pasting the newest dictation again, the
    // selection rewrite, and Ask by voice.
    QCoro::Task<> privatePaste();
    QCoro::Task<> rewriteSelection(RewriteStyle style);
    QCoro::Task<> beginAsk();
    QCoro::Task<> submitAsk();
    // Replaces the selection with the answer of the transform with this id.
    QCoro::Task<> runTransform(QUuid id);
    // The transforms catalogue runTransform looks ids up in; held weakly.
    void setTransforms(TransformService* transforms) { m_rewrite->setTransforms(transforms); }
    // Runs the failed clean-up of the offer once more and, when it verifies, puts the
    // cleaned text where the raw one went.
    QCoro::Task<> retryFailedCleanup();
    // Makes a History entry without AI-processed text complete: a clean-up of its saved
    // text, else a new transcription of its recording.
    QCoro::Task<> transcribeHistoryRecording(QUuid id);
    // The captures saved for retry: the pending items with these ids (every item when
    // absent), one after another in one run.
    QCoro::Task<> retryPending(std::optional<QSet<QUuid>> ids = std::nullopt);

    // What the capture under way looks like, for the window and the tests.
    bool isStarting() const { return m_isStarting; }
    const std::optional<PendingStartAction>& pendingStartAction() const { return m_pendingStartAction; }
    HoldSubState holdSubState() const { return m_holdSubState; }
    bool promotedPress() const { return m_promotedPress; }
    CapturePurpose capturePurpose() const { return m_capturePurpose; }
    // The capture under way; an empty run between captures.
    const CaptureRun& currentRun() const { return *m_run; }
    const std::optional<CaptureDelivery::FailedCleanupOffer>& failedCleanupOffer() const
    {
        return m_delivery->failedCleanupOffer();
    }

    // The shared steps, and a run from `state` over the pipeline's collaborators, for
    // the tests that drive one step of them.
    CaptureDelivery& delivery() { return *m_delivery; }
    CaptureRecovery& recovery() { return *m_recovery; }
    std::shared_ptr<CaptureRun> runFor(CaptureRun::State state);

signals:
    void stateChanged();

private:
    using StartFailure = std::variant<AudioRecorderError, LiveTranscriptionError>;

    ContinuousInstant now() const { return m_now(); }
    StopRequest snapshot() const { return { now() }; }
    // Runs `operation` on the pipeline in a task of its own, from the main loop, once
    // the caller has returned; nothing when the pipeline is gone by then.
    void queue(std::function<QCoro::Task<>(RecordingPipeline&)> operation);

    // toggleRecord from a press of the record key; a press that starts a dictation is
    // remembered until its release, for the Ask chord it may be part of.
    QCoro::Task<> toggleFromPress(ContinuousInstant pressedAt, std::optional<StopRequest> stopRequest);
    // Whether the Ask chord arriving now completes the press that started the dictation
    // under way (still held, and within the chord window or nothing heard yet).
    bool askChordCompletesStartingPress() const;
    // The dictation the Ask chord's press started goes without a trace: no paste, no
    // History, no pending item, no cue; the Ask follows. False when the pipeline was
    // destroyed meanwhile.
    QCoro::Task<bool> dropDictationForAsk();
    // The dictation starting now is to make way for an Ask: its stop or discard is moot.
    bool startGivesWayToAsk() const;
    // The question's capture starts (the pipeline idle).
    QCoro::Task<> startAsk();
    QCoro::Task<> requestStop(StopRequest request);
    QCoro::Task<> requestDiscard();
    void armTapDecision();
    void tapWindowEnded();
    void resetHoldGesture();

    QCoro::Task<> startRecording();
    // Replays what was asked for while the recorder was starting, once it is live.
    QCoro::Task<> applyPendingStartAction();
    void handleStartFailure(const StartFailure& failure);
    void installAutoStop();
    QCoro::Task<> discardRecording();
    // Ends the running capture the server refused: as a cancel, with the prompt instead.
    QCoro::Task<> endRefusedCapture();
    // How a capture with nothing to transcribe (a cancel, a refusal) ends: its log line,
    // what the indicator shows and for how long, and the cue.
    struct UnheardEnd {
        QString logLine;
        IndicatorState shown;
        std::optional<std::chrono::milliseconds> fadeAfter;
        SoundFeedback::Cue cue;
    };
    // The recorder drops the running capture's audio, the indicator shows the end, the
    // cue plays, back to idle.
    QCoro::Task<> endCaptureUnheard(UnheardEnd end);
    // An empty run takes the running capture's place and the recorder drops its audio;
    // false when the pipeline was destroyed meanwhile.
    QCoro::Task<bool> dropCapture();
    QCoro::Task<> stopAndAsk();
    QCoro::Task<> stopAndTranscribe(StopRequest request);

    // A capture a microphone failure cut short, as the recorder hands it over: saved for
    // retry by the roads, unless it was a question.
    void takeInterruptedCapture(DictationCapture capture);

    // The interlock of the side roads: whether one may start now (idle; signed in),
    // with the user told why not.
    bool refusesWhileBusy(const QString& ignoredLine) const;
    bool refusesSignedOut() const;
    QCoro::Task<> runSelectionRewrite(SelectionRewrite::Request request);
    // Back to idle with an empty run in place of the one that ended.
    void endCapture();
    // A new run from `state` in place of the current one, which is aborted (nothing
    // when it has ended already).
    void replaceRun(CaptureRun::State state = {});

    const Logger m_log { LogCategory::pipeline };
    PipelineState m_state = PipelineState::idle;
    HoldSubState m_holdSubState = HoldSubState::idle;
    bool m_promotedPress = false;
    std::optional<PendingStartAction> m_pendingStartAction;
    bool m_isStarting = false;
    // The server refused the capture while it was still starting.
    bool m_refusedDuringStart = false;
    CapturePurpose m_capturePurpose = CapturePurpose::dictation;
    // The capture under way; an empty run between captures.
    std::shared_ptr<CaptureRun> m_run;
    // On the continuous clock, so a change of the wall clock cannot turn a hold into a tap.
    std::optional<ContinuousInstant> m_pressStartTime;
    std::unique_ptr<ContinuousTimer> m_tapDecisionTimer;
    // The record key's press that started the dictation under way, until its release.
    struct StartingPress {
        ContinuousInstant at;
        std::weak_ptr<CaptureRun> run;
    };
    std::optional<StartingPress> m_startingPress;

    Collaborators m_c;
    std::function<ContinuousInstant()> m_now;
    // The shared steps, held as well by the runs and retries that run them; aborted at the
    // pipeline's end.
    const std::shared_ptr<CaptureDelivery> m_delivery = std::make_shared<CaptureDelivery>(m_c, m_now, onSummary);
    const std::shared_ptr<CaptureRecovery> m_recovery = std::make_shared<CaptureRecovery>(m_c, m_delivery);
    const std::shared_ptr<AskRoad> m_ask = std::make_shared<AskRoad>(m_c, m_delivery);
    const std::shared_ptr<SelectionRewrite> m_rewrite = std::make_shared<SelectionRewrite>(m_c);
    // The side roads hold their job while they run; the pipeline's end aborts them.
    const std::shared_ptr<CleanupRetry> m_cleanupRetry = std::make_shared<CleanupRetry>(m_c, m_delivery);
    const std::shared_ptr<HistoryRetry> m_historyRetry = std::make_shared<HistoryRetry>(m_c, m_delivery);
    const std::shared_ptr<PendingRetry> m_pendingRetry = std::make_shared<PendingRetry>(m_c, m_delivery, m_recovery);
};

} // namespace quorvik

Q_DECLARE_METATYPE(quorvik::RecordingPipeline::StopRequest)

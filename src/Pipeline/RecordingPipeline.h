#pragma once

#include "Account/Authenticating.h"
#include "Assistant/AssistantActionExecuting.h"
#include "Assistant/AssistantAnswering.h"
#include "Assistant/Reports/PasteTargetReporting.h"
#include "Assistant/Reports/TranscriptionQualityReporting.h"
#include "Assistant/RewriteStyle.h"
#include "Assistant/Rewriting.h"
#include "Assistant/TransformService.h"
#include "Audio/AudioRecorderError.h"
#include "Config/UserDefaults.h"
#include "Dictation/DictationCapturing.h"
#include "Hotkeys/HotkeyHandling.h"
#include "Indicator/IndicatorState.h"
#include "Live/DictationProcessingPolicy.h"
#include "Live/LiveTranscriptionError.h"
#include "Logging/Logger.h"
#include "Paste/PasteAttempt.h"
#include "Paste/PasteTargetTracking.h"
#include "Paste/Pasting.h"
#include "Paste/PostPasteEditWatching.h"
#include "Pipeline/CaptureRun.h"
#include "Pipeline/PipelineStopwatch.h"
#include "Platform/Workspace.h"
#include "Shell/SoundFeedback.h"
#include "Stores/AskHistoryRecording.h"
#include "Stores/ClipboardHistoring.h"
#include "Stores/PendingTranscribing.h"
#include "Stores/RecordingUploading.h"
#include "Transcription/CleanupError.h"
#include "Transcription/CleanupFormatting.h"
#include "Transcription/CleanupRequest.h"
#include "Transcription/CleanupRetryPolicy.h"
#include "Transcription/Transcribing.h"
#include "Transcription/TranscriptionError.h"
#include "Transcription/TranscriptionRequest.h"
#include "Transcription/TranscriptionResponse.h"
#include "Transcription/VerifiedTextCleanupOutcome.h"
#include "Utilities/ContinuousClock.h"
#include "Utilities/ContinuousTimer.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quorvik {

// Turns the user's record-key gestures into captures and carries each capture to its
// end: the gesture machine of hold-or-double-tap mode, the start with its deferred
// stop or discard, cancel and discard, the stop with its live-final budget, and the
// timing summary every capture ends with. One object for the life of the process,
// built by the service container; main thread only. Every operation runs in a task
// of its own, so operations interleave at their suspension points; `state`,
// `isStarting` and the pending start action are the only interlocks.
class RecordingPipeline : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvik::RecordingPipeline::PipelineState state READ state WRITE setState NOTIFY stateChanged)
public:
    enum class PipelineState { idle, recording, processing };
    Q_ENUM(PipelineState)
    enum class CapturePurpose { dictation, ask };
    enum class HoldSubState { idle, armed, awaitingSecondTap, continuousRecording };

    // When the user asked to stop: stamped in the hotkey callback, before the hop to
    // the main loop, so a stop is timed from the key event.
    struct StopRequest {
        ContinuousInstant requestedAt;
        bool operator==(const StopRequest&) const = default;
    };

    // What was asked for while the recorder was still starting, replayed once it is live.
    struct PendingStartAction {
        enum class Kind { stop, discard, submitAsk };
        Kind kind = Kind::discard;
        std::optional<StopRequest> stopRequest; // for `stop`

        static PendingStartAction stop(StopRequest request) { return { Kind::stop, request }; }
        static PendingStartAction discard() { return { Kind::discard, std::nullopt }; }
        static PendingStartAction submitAsk() { return { Kind::submitAsk, std::nullopt }; }
        bool operator==(const PendingStartAction&) const = default;
        // The case name; a stop adds its request's instant.
        QString description() const;
    };

    // An offer to run a failed clean-up again.
    struct FailedCleanupOffer {
        std::optional<QUuid> historyID;
        QString text;
        std::optional<QString> source;
        bool rawPastePosted = false;
    };

    // What a paste-or-present step hands back: whether the keystroke was posted and
    // when, whether final delivery kept the text in the history, when the focus probe
    // finished, and the attempt for paste-target tracking (none once it was handed on).
    struct PasteDeliveryResult {
        bool eventPosted = false;
        std::optional<ContinuousInstant> eventPostedAt;
        bool historyPersisted = false;
        std::optional<ContinuousInstant> probeFinishedAt;
        std::optional<PasteAttempt> pasteAttempt;
    };

    // The outcome of a clean-up-and-deliver step: delivered on that path, or the
    // clean-up call itself failed and the caller picks the fallback.
    struct TextCleanupDelivery {
        struct CleanupFailed {
            CleanupRequest request;
            CleanupError error;
            std::chrono::nanoseconds elapsed { 0 }; // from the call's start to its failure
        };
        std::optional<CleanupFailed> failure;

        static TextCleanupDelivery delivered() { return {}; }
        static TextCleanupDelivery cleanupFailed(
            CleanupRequest request, CleanupError error, std::chrono::nanoseconds elapsed)
        {
            return { CleanupFailed { std::move(request), std::move(error), elapsed } };
        }
        bool isDelivered() const { return !failure; }
    };

    // Whether a delivery is classified for the quality report, and how.
    struct DeliveryQualityReport {
        bool report = true;
        bool cleanupRequested = false;
        static DeliveryQualityReport completed(bool cleanupRequested) { return { true, cleanupRequested }; }
        static DeliveryQualityReport skipped() { return { false, false }; }
    };

    // Everything the pipeline drives. The first group must be given; the second may be
    // left empty, and each use of one is skipped then.
    struct Collaborators {
        DictationCapturing* recorder = nullptr;
        Transcribing* transcription = nullptr;
        CleanupFormatting* cleanupFormatter = nullptr;
        Rewriting* rewrite = nullptr;
        Pasting* paste = nullptr;
        ClipboardHistoring* history = nullptr;
        IndicatorPresenting* indicator = nullptr;
        Authenticating* auth = nullptr;
        HotkeyHandling* hotkeys = nullptr;
        SoundFeedback* sounds = nullptr;
        PendingTranscribing* pending = nullptr;
        AssistantAnswering* assistant = nullptr;
        AssistantActionExecuting* actionExecutor = nullptr;
        Workspace* workspace = nullptr; // the frontmost application at capture start
        UserDefaults* defaults = nullptr; // the recording mode, "copy.toClipboard"

        RecordingUploading* uploader = nullptr;
        TranscriptionQualityReporting* quality = nullptr;
        AskHistoryRecording* askHistory = nullptr;
        std::function<void()> scheduleUsageRefresh; // the usage service's debounced refresh
        PasteTargetReporting* pasteTargets = nullptr;
        PostPasteEditWatching* editWatcher = nullptr;
        PasteTargetTracking* pasteTargetTracking = nullptr; // the checks behind a paste-target report

        CleanupRetryPolicy cleanupRetry;
    };

    // The clock and the double-tap wait; real ones when left empty.
    struct Timing {
        std::function<ContinuousInstant()> now;
        std::function<std::unique_ptr<ContinuousTimer>()> makeTapTimer;
    };

    static constexpr std::chrono::milliseconds holdThreshold { 200 };
    static constexpr std::chrono::milliseconds doubleTapWindow { 400 };
    // Less audio than this is no recording worth sending.
    static constexpr qsizetype minimumAudioBytes = 200;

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

    // One text to deliver: where it goes in History (a new entry unless `historyEntryID`
    // names one), the application it is attributed to, and how its quality is reported.
    struct Delivery {
        QString text {};
        std::optional<QString> attributionBundleID {};
        bool aiProcessed = false;
        DeliveryQualityReport quality = DeliveryQualityReport::skipped();
        std::optional<QUuid> historyEntryID {};
    };

    // The delivery steps every road with text ends with. Paste the text or show it on
    // the result panel, refresh the usage figures, keep it in the history (with the
    // run's audio), report its quality, show `done` and start the edit watch after a
    // posted paste, and track where it went.
    QCoro::Task<PasteDeliveryResult> finalizeDelivery(CaptureRun& run, Delivery delivery);
    // Delivers a live final whose clean-up the server verified; false (nothing shown or
    // stored) when the final lacks that proof or holds no speech, so the caller falls
    // back to another road.
    QCoro::Task<bool> deliverLiveStreamed(CaptureRun& run, QString text, bool aiProcessed);
    // The paste, or the result panel when the focus cannot take text or the paste was
    // not posted; the panel says whether the text is AI-processed.
    QCoro::Task<PasteDeliveryResult> pasteOrPresentWithTiming(QString text, bool aiProcessed);
    // Starts the run's retained recording's upload, then writes the delivery's text
    // into the history (its quality report is not read).
    QCoro::Task<bool> addDictationToHistory(CaptureRun& run, Delivery entry);
    void uploadCaptureAudio(const CaptureRun& run);
    // The report of a failed transcription, when its case has one.
    void reportQuality(const CaptureRun& run, const TranscriptionError& error,
        std::optional<qint64> durationMs = std::nullopt, const std::optional<QString>& engine = std::nullopt);

    // Recovery after a failed transcription and the batch road with its acceptance
    // (RecordingPipelineRecovery.cpp).
    // A failure that is not a transcription error, with its description.
    struct OtherFailure {
        QString description;
    };
    using DeliveryFailure = std::variant<TranscriptionError, OtherFailure>;
    using TranscriptionTask = QCoro::Task<tl::expected<TranscriptionResponse, TranscriptionError>>;
    // Keeps whatever a failed batch transcription left (the run's queued recording, any
    // text in the history), tells the user, and ends the capture's summary.
    QCoro::Task<> recoverFromFailedTranscribe(CaptureRun& run, DeliveryFailure error, TranscriptionRequest request);
    // The best text an unusable answer still yields: verified when clean-up was asked
    // for (a text-only clean-up of the raw transcript), else the plain text; or empty.
    // `accepted`: the caller's own verdict of TranscriptionResponseValidation::accepts
    // on this answer, when it has one, so that a long transcript is checked once.
    QCoro::Task<QString> recoverableSpeechText(TranscriptionResponse response, TranscriptionRequest request,
        std::optional<QString> fallbackSpeechText, std::optional<bool> accepted = std::nullopt);
    // A capture without text: an empty History entry holding its recording for a later
    // re-transcription, under the id of its queued copy, which goes only once the
    // history holds the recording itself.
    struct UntranscribedCapture {
        std::optional<QUuid> id {};
        std::optional<QString> source {};
        bool emptyTranscript = false;
        std::optional<QString> pendingError {}; // recorded on the queued copy that stays
    };
    QCoro::Task<bool> persistUntranscribedCapture(CaptureRun& run, UntranscribedCapture capture);
    // A text that is not AI-processed, kept in the history; with `pasteRaw`, pasted and
    // the clean-up offered again.
    struct UnverifiedText {
        QString text {};
        std::optional<QString> source {};
        std::optional<QUuid> historyID {};
        bool pendingSaved = false;
        bool pasteRaw = false;
    };
    QCoro::Task<std::optional<PasteDeliveryResult>> keepUnverifiedTranscriptInHistory(
        CaptureRun& run, UnverifiedText unverified);
    // One batch request for the run (or the one already under way), its answer checked,
    // the accepted text stored on the run's queued copy before it is delivered.
    QCoro::Task<> runSingleShotTranscribe(
        CaptureRun& run, TranscriptionRequest request, std::optional<TranscriptionTask> inFlight = std::nullopt);
    static bool audioLooksLikeSpokenCapture(std::optional<qint64> durationMs, qint64 audioByteCount);

    // Finals already in hand: the verified clean-up of provider and on-device texts
    // (RecordingPipelineFinals.cpp). Each delivers under the run's app, policy and
    // engine, into the History entry of its queued copy when it has one.
    // An on-device text: checked for speech, its filler words removed, delivered as it
    // is or through a verified clean-up.
    QCoro::Task<TextCleanupDelivery> deliverOnDevice(CaptureRun& run, QString text);
    // One clean-up call and the delivery of its verified text; a failure is handed back.
    QCoro::Task<TextCleanupDelivery> cleanupAndDeliver(CaptureRun& run, CleanupRequest request, QString stage);
    // A provider's final: the verified one delivered, else a text-only clean-up tried
    // twice, else the raw text pasted with the run's audio queued for retry.
    QCoro::Task<> deliverCompleteProviderFinal(CaptureRun& run, QString text, bool aiProcessed);
    // An on-device text whose clean-up failed, with no audio left to transcribe again.
    QCoro::Task<> keepOnDeviceTranscriptWithoutAudio(CaptureRun& run, QString text, CleanupError error);

private:
    QCoro::Task<PasteDeliveryResult> pasteRawAfterFailedCleanup(CaptureRun& run, Delivery raw, bool reportDelivery);
    // A delivery of a final and whether History took it (none when nothing was written).
    struct FinalDelivery {
        TextCleanupDelivery outcome;
        std::optional<bool> historyPersisted;
    };
    QCoro::Task<FinalDelivery> deliverOnDeviceInto(CaptureRun& run, QString text);
    QCoro::Task<FinalDelivery> cleanupAndDeliverInto(CaptureRun& run, CleanupRequest request, QString stage);
    // The verified live final's delivery; none when refused.
    QCoro::Task<std::optional<PasteDeliveryResult>> deliverLiveStreamedInto(
        CaptureRun& run, QString text, bool aiProcessed);
    // Drops the queued copy of a delivered final once History holds it.
    QCoro::Task<> settleDeliveredFinal(std::optional<QUuid> pendingID, std::optional<bool> historyPersisted);
    void noteDeliveryLatency(CaptureRun& run, const PasteDeliveryResult& result);
    // An accepted batch answer's text, delivered into the History entry of the run's
    // queued copy; an empty one is kept as a row for the recording.
    struct AcceptedText {
        QString text {};
        bool aiProcessed = false;
        QString engine {};
    };
    QCoro::Task<PasteDeliveryResult> deliver(
        CaptureRun& run, const TranscriptionRequest& request, AcceptedText accepted);
    // The batch answer checked: a usable text goes on to its delivery; a raw transcript
    // whose clean-up did not verify is pasted raw; no speech keeps the recording.
    QCoro::Task<> takeBatchAnswer(CaptureRun& run, TranscriptionRequest request, TranscriptionResponse response);
    // The recovery of a request without clean-up: the on-device text delivered, a live
    // draft kept in History, else the recording kept for a later re-transcription.
    QCoro::Task<> recoverUncleanedText(CaptureRun& run, const TranscriptionRequest& request, QString description);
    // The recovery of a request with clean-up: any text kept in History, raw, and
    // shown or pasted raw where the failure allows it.
    QCoro::Task<> recoverAfterFailedCleanup(
        CaptureRun& run, const TranscriptionRequest& request, DeliveryFailure error);
    // A raw transcript whose clean-up did not verify: kept in History and pasted raw.
    QCoro::Task<> keepRawBatchTranscript(
        CaptureRun& run, const TranscriptionRequest& request, TranscriptionResponse response);
    // The accepted text stored on the run's queued copy, delivered, and the copy settled.
    QCoro::Task<> deliverAcceptedBatchText(CaptureRun& run, const TranscriptionRequest& request, AcceptedText accepted);

public:
    // The first candidate that is present and not blank, trimmed.
    static std::optional<QString> firstNonEmpty(const QList<std::optional<QString>>& candidates);
    // The first candidate holding at least one byte, unchanged.
    static std::optional<QByteArray> firstNonEmptyData(const QList<std::optional<QByteArray>>& candidates);
    // The text to deliver from a batch answer: trimmed, and without the filler words when
    // the request left clean-up (which would remove them on the server) off.
    static QString deliveryText(const TranscriptionResponse& response, const TranscriptionRequest& request);

    // Writes the summary as one log entry, then hands it to onSummary.
    void logSummary(const PipelineStopwatch& sw);
    void logSummary(const CaptureRun& run) { logSummary(run.stopwatch); }
    // The log line, the indicator state and the error cue of a failed transcription.
    void handleTranscriptionError(const TranscriptionError& error, bool asking);

    // What the capture under way looks like, for the window and the tests.
    bool isStarting() const { return m_isStarting; }
    const std::optional<PendingStartAction>& pendingStartAction() const { return m_pendingStartAction; }
    HoldSubState holdSubState() const { return m_holdSubState; }
    bool promotedPress() const { return m_promotedPress; }
    CapturePurpose capturePurpose() const { return m_capturePurpose; }
    // The capture (or retried recording) under way; an empty run between them.
    const CaptureRun& currentRun() const { return *m_run; }
    bool copyToClipboard() const;
    const std::optional<FailedCleanupOffer>& failedCleanupOffer() const { return m_failedCleanupOffer; }

    // Ask by voice, the selection rewrite and transforms (RecordingPipelineAsk.cpp,
    // RecordingPipelineRewrite.cpp).
    // Replaces the selection with the answer of the transform with this id.
    QCoro::Task<> runTransform(QUuid id);
    // The transforms catalogue runTransform looks ids up in; held weakly.
    void setTransforms(TransformService* transforms) { m_transforms = transforms; }
    // Runs the failed clean-up of the offer once more and, when it verifies, puts the
    // cleaned text where the raw one went (RecordingPipelineCleanupRetry.cpp).
    QCoro::Task<> retryFailedCleanup();
    // Makes a History entry without AI-processed text complete: a clean-up of its saved
    // text, else a new transcription of its recording (RecordingPipelineHistoryRetry.cpp).
    QCoro::Task<> transcribeHistoryRecording(QUuid id);
    // Records the offer a raw delivery after a failed clean-up leaves, replacing any other.
    void setFailedCleanupOffer(std::optional<FailedCleanupOffer> offer) { m_failedCleanupOffer = std::move(offer); }

    // The captures saved for retry (RecordingPipelineRetry.cpp). Works through the pending
    // items with these ids (every item when absent), one after another in one run: a
    // stored accepted text shown, a saved History text cleaned up, else the audio sent
    // again; ends with one summary on the indicator.
    QCoro::Task<> retryPending(std::optional<QSet<QUuid>> ids = std::nullopt);

private:
    // Copies the selection, has `provider` rewrite it, pastes the answer over it, keeps
    // it in the history and tells the user; `label` names the run in the log.
    QCoro::Task<> runSelectionRewrite(QString label, Pasting::RewriteProvider provider);
    void handleRewriteError(const RewriteError& error);
    void handleAssistantError(const AssistantError& error);
    QCoro::Task<> commitHistoryRetry(QUuid id, ClipboardEntry entry, QString text);
    QCoro::Task<> keepHistoryRetryFailure(QUuid id, VerifiedTextCleanupOutcome outcome);
    // The pending retry's steps; the run's tallies are its own.
    struct PendingRetryRun;
    struct RetriedTextDelivery {
        bool succeeded = false; // written ahead, kept in History, and the item removed
        bool manualPasteNeeded = false; // delivered, but onto the result panel
    };
    QCoro::Task<> retryPendingItem(PendingItem item, DictationProcessingPolicy fallback, PendingRetryRun& run);
    // An item an earlier attempt settled: its stored text shown and kept, never pasted.
    QCoro::Task<> settleAcceptedPendingItem(PendingItem item, PendingRetryRun& run);
    // A clean-up of the item's History text; false when there is none or it did not verify.
    QCoro::Task<bool> retryFromSavedText(CaptureRun& retried, PendingItem item, PendingRetryRun& run);
    QCoro::Task<> retranscribePendingItem(CaptureRun& retried, PendingItem item, PendingRetryRun& run);
    QCoro::Task<> settleRetriedNoSpeech(CaptureRun& retried, PendingItem item, PendingRetryRun& run);
    void showPendingRetrySummary(const PendingRetryRun& run);
    // The History text of the capture with this id when no verified clean-up made it.
    std::optional<QString> unverifiedHistoryText(const QUuid& id) const;
    // Writes the text ahead into the item, delivers it under the item's app and id, and
    // removes the item once History holds it; otherwise the failure is recorded on it.
    struct RetriedText {
        QString text {};
        bool fromSavedText = true; // a clean-up of History's text, not a new transcription
    };
    QCoro::Task<RetriedTextDelivery> deliverRetriedText(CaptureRun& retried, PendingItem item, RetriedText text);
    // Removes a settled pending item; when that fails the item keeps `failure` as its error.
    QCoro::Task<bool> removePendingOrRecordFailure(QUuid id, QString failure);
    QPointer<TransformService> m_transforms;

signals:
    void stateChanged();

private:
    using StartFailure = std::variant<AudioRecorderError, LiveTranscriptionError>;

    ContinuousInstant now() const { return m_now(); }
    StopRequest snapshot() const { return { now() }; }
    // Runs `operation` on the pipeline in a task of its own, from the main loop, once
    // the caller has returned; nothing when the pipeline is gone by then.
    void queue(std::function<QCoro::Task<>(RecordingPipeline&)> operation);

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
    // Ends the running capture with nothing to transcribe (a cancel, a refusal): the
    // recorder drops its audio, the indicator shows `shown`, the cue plays, back to idle.
    QCoro::Task<> endCaptureUnheard(QString logLine, IndicatorState shown,
        std::optional<std::chrono::milliseconds> fadeAfter, SoundFeedback::Cue cue);
    QCoro::Task<> stopAndAsk();

    QCoro::Task<> stopAndTranscribe(StopRequest request);
    // Carries a returned capture to the road its texts and audio call for
    // (RecordingPipelineRoute.cpp).
    QCoro::Task<> routeCapture(std::shared_ptr<CaptureRun> run, DictationCapture capture);
    // The batch road: the run's audio queued, then sent, raced against a late live final.
    QCoro::Task<> routeToBatch(std::shared_ptr<CaptureRun> run, DictationCapture capture);
    // The batch request sent while a late live final is awaited: the final, when it
    // comes complete, cancels the request; else the request's answer is taken.
    QCoro::Task<> raceLateFinal(CaptureRun& run, const DictationCapture& capture, TranscriptionRequest request);
    // Ends the capture when it holds no audio, or too little to send.
    bool endsWithoutUsableAudio(CaptureRun& run, const DictationCapture& capture);
    // The on-device road; false when it delivered nothing and the batch road follows.
    QCoro::Task<bool> routeOnDevice(CaptureRun& run, const DictationCapture& capture);
    // A capture a microphone failure cut short, as the recorder hands it over: queued
    // for retry under the capture's id and app, never pasted. The stop that follows
    // awaits the save before it tells the user (RecordingPipelineRoute.cpp).
    struct InterruptedSave {
        std::weak_ptr<CaptureRun> run;
        QCoro::Task<bool> saved;
    };
    void takeInterruptedCapture(DictationCapture capture);
    QCoro::Task<bool> saveInterruptedCapture(
        DictationCapture capture, std::optional<QUuid> recordingID, std::optional<QString> bundleID);
    // The save of the stopping capture's interrupted audio, if one was handed over.
    std::optional<QCoro::Task<bool>> takeInterruptedSave();
    std::optional<InterruptedSave> m_interruptedSave;
    // The stop returned no capture: the user is told why, and whether a microphone
    // failure's audio was saved for retry.
    QCoro::Task<> endWithoutCapture(CaptureRun& run);
    // Back to idle with an empty run in place of the one that ended.
    void endCapture();
    // A new, empty run in place of the current one.
    void replaceRun() { m_run = std::make_shared<CaptureRun>(); }
    void reportQuality(const CaptureRun& run, AdminTranscriptionQualityCategory category, const QString& reason,
        std::optional<qint64> durationMs = std::nullopt, const std::optional<QString>& engine = std::nullopt);

    const Logger m_log { LogCategory::pipeline };
    PipelineState m_state = PipelineState::idle;
    HoldSubState m_holdSubState = HoldSubState::idle;
    bool m_promotedPress = false;
    std::optional<PendingStartAction> m_pendingStartAction;
    bool m_isStarting = false;
    // The server refused the capture while it was still starting.
    bool m_refusedDuringStart = false;
    CapturePurpose m_capturePurpose = CapturePurpose::dictation;
    // The capture (or retried recording) under way; an empty run between them.
    std::shared_ptr<CaptureRun> m_run = std::make_shared<CaptureRun>();
    // The stores attached when the capture (or a retry run) was taken in for delivery.
    // A user switch or sign-out attaches others: then the capture writes nothing to
    // them, and its queued copy stays in its own account's folder.
    struct StoresAttachment {
        quint64 history = 0;
        quint64 pending = 0;
        bool operator==(const StoresAttachment&) const = default;
    };
    StoresAttachment attachedStores() const;
    bool captureStoresChanged() const;
    // Notes the attached stores for the work running until the returned guard ends.
    [[nodiscard]] std::shared_ptr<void> noteCaptureStores();
    std::optional<StoresAttachment> m_captureStores;
    // A capture the pending queue could not take (a full disk): held here until it has
    // been delivered and kept, and queued by the next retry once there is room.
    struct UnsavedCapture {
        QByteArray audio;
        TranscriptionAudioFormat audioFormat = TranscriptionAudioFormat::wav;
        std::optional<qint64> durationMs;
        std::optional<QString> appBundleID;
        DictationProcessingPolicy processingPolicy;
        std::optional<QUuid> clientRecordingId;
        // The text already delivered for it, when that text could not be kept.
        std::optional<QString> deliveredText;
        bool deliveredAIProcessed = false;
        StoresAttachment stores;
    };
    QList<UnsavedCapture> m_unsavedCaptures;
    // A guard that, when the batch road ends, holds the capture the queue could not take
    // unless History kept its text.
    std::shared_ptr<void> holdWhenUnsaved(std::shared_ptr<CaptureRun> run, UnsavedCapture held);
    // After the batch road of a capture the queue could not take: held, and the user told.
    void holdUnsavedCapture(UnsavedCapture capture, const PendingError& error);
    QCoro::Task<> queueUnsavedCaptures();
    // "No transcription received", unless the capture was lost to the disk: then the
    // disk's error follows instead.
    void showNoTranscriptionReceived(const CaptureRun& run);
    // On the continuous clock, so a change of the wall clock cannot turn a hold into a tap.
    std::optional<ContinuousInstant> m_pressStartTime;
    std::unique_ptr<ContinuousTimer> m_tapDecisionTimer;
    std::optional<FailedCleanupOffer> m_failedCleanupOffer;

    Collaborators m_c;
    std::function<ContinuousInstant()> m_now;
};

} // namespace quorvik

Q_DECLARE_METATYPE(quorvik::RecordingPipeline::StopRequest)

#pragma once

#include "Dictation/DictationCapture.h"
#include "Live/DictationProcessingPolicy.h"
#include "Logging/Logger.h"
#include "Pipeline/CaptureDelivery.h"
#include "Pipeline/CaptureRecord.h"
#include "Pipeline/CaptureRecovery.h"
#include "Pipeline/PipelineCollaborators.h"
#include "Pipeline/PipelineStopwatch.h"
#include "Platform/Workspace.h"
#include "Transcription/CleanupError.h"
#include "Transcription/CleanupRequest.h"
#include "Transcription/TranscriptionAudioFormat.h"
#include "Transcription/TranscriptionError.h"
#include "Transcription/TranscriptionRequest.h"
#include "Transcription/TranscriptionResponse.h"
#include "Utilities/ContinuousClock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// One capture from its start to its end, as a transfer job is: the pipeline starts it
// when the recorder starts, stops it at the stop (`stopAt`, then `carry` with what the
// recorder handed back, or `endWithoutCapture`), and cancels it with `abort`. It carries
// the capture to the road its texts and audio call for (a live final, an on-device
// text, else the batch road with the audio queued first and raced against a late live
// final), checks the answer and delivers the text; what cannot be delivered goes to the
// recovery. Its state is its own, and it ends once, with `finished`. Every step of its
// roads stops at its next resumption once the run was aborted: nothing of an aborted
// capture reaches the user or the stores. Main thread only.
class CaptureRun : public QObject {
    Q_OBJECT
public:
    enum class Outcome { completed, aborted };
    Q_ENUM(Outcome)

    using PasteDeliveryResult = CaptureDelivery::PasteDeliveryResult;
    using TranscriptionTask = QCoro::Task<tl::expected<TranscriptionResponse, TranscriptionError>>;

    // Less audio than this is no recording worth sending.
    static constexpr qsizetype minimumAudioBytes = 200;

    // What the run knows of its capture: what the stores and reports keep of it, when
    // it began (until the stop is asked for), what the recorder handed back at the stop
    // (the audio to transcribe and its container, and the clean-up, filler-word and
    // keyterm policy fixed when the capture started), its timing record from the stop
    // on, and the batch road's queued copy with the texts it falls back on when the
    // request fails (the on-device text, which may be pasted, and a live draft, kept
    // only in History). A run starts from one and keeps it to itself.
    struct State {
        CaptureRecord record {};
        std::optional<ContinuousInstant> startedAt {};
        std::optional<QByteArray> audio {};
        TranscriptionAudioFormat audioFormat = TranscriptionAudioFormat::wav;
        DictationProcessingPolicy policy {};
        PipelineStopwatch stopwatch {};
        std::optional<QUuid> pendingID {};
        std::optional<QString> fallbackSpeechText {};
        std::optional<QString> historyOnlySpeechText {};

        // A capture starting at `at`, aimed at `front`, under a new id.
        static State started(const std::optional<Workspace::FrontmostApplication>& front, ContinuousInstant at);
        // Takes in what the recorder handed back at the stop: the recording to keep, the
        // audio to transcribe (the capture's own, else the recording), its length,
        // container, engine and policy.
        void takeCapture(const DictationCapture& capture);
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

    CaptureRun(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery,
        std::shared_ptr<CaptureRecovery> recovery, State state);

    const State& state() const { return m_state; }
    const CaptureRecord& record() const { return m_state.record; }
    bool isAborted() const { return m_aborted; }

    // The stop asked for at `at`: the timing record starts there (on `clock`) and the
    // capture's length ends there; returns the live-final budget that length allows.
    qint64 stopAt(ContinuousInstant at, std::function<ContinuousInstant()> clock);
    // A question's stop: the capture's length is not measured.
    void forgetStart() { m_state.startedAt.reset(); }
    // Stops the recorder with the live-final budget `stopAt` gave, shows the processing
    // state while its tail plays out, and carries what it hands back (`carry`, else
    // `endWithoutCapture`); the run then ends.
    QCoro::Task<> stop(qint64 liveFinalBudget);
    // Takes in what the recorder handed back at the stop and carries it to its road;
    // the run then ends.
    QCoro::Task<> carry(DictationCapture capture);
    // The stop returned no capture: the user is told why, and whether the save of the
    // audio a microphone failure left (when one was handed over) kept it; the run then
    // ends.
    QCoro::Task<> endWithoutCapture();
    // A capture a microphone failure cut short, as the recorder hands it over: queued
    // for retry under this run's id and app, never pasted. The stop that follows awaits
    // the save before it tells the user; an abort leaves the save running.
    void takeInterruptedCapture(DictationCapture capture);
    // The capture is cancelled or its pipeline is gone: the run ends now, and its roads
    // do nothing more.
    void abort();

    // The steps of the roads, for the tests that drive one of them.
    // One batch request (or the one already under way), its answer checked, the
    // accepted text stored on the queued copy before it is delivered.
    QCoro::Task<> runSingleShotTranscribe(
        TranscriptionRequest request, std::optional<TranscriptionTask> inFlight = std::nullopt);
    // Finals already in hand: the verified clean-up of provider and on-device texts.
    // Each delivers under the run's app, policy and engine, into the History entry of
    // its queued copy when it has one.
    // Delivers a live final whose clean-up the server verified; false (nothing shown or
    // stored) when the final lacks that proof or holds no speech, so the caller falls
    // back to another road.
    QCoro::Task<bool> deliverLiveStreamed(QString text, bool aiProcessed);
    // An on-device text: checked for speech, its filler words removed, delivered as it
    // is or through a verified clean-up.
    QCoro::Task<TextCleanupDelivery> deliverOnDevice(QString text);
    // One clean-up call and the delivery of its verified text; a failure is handed back.
    QCoro::Task<TextCleanupDelivery> cleanupAndDeliver(CleanupRequest request, QString stage);
    // A provider's final: the verified one delivered, else a text-only clean-up tried
    // twice, else the raw text pasted with the run's audio queued for retry.
    QCoro::Task<> deliverCompleteProviderFinal(QString text, bool aiProcessed);
    // An on-device text whose clean-up failed, with no audio left to transcribe again.
    QCoro::Task<> keepOnDeviceTranscriptWithoutAudio(QString text, CleanupError error);

signals:
    // Once, when the run's road has ended or the run was aborted.
    void finished(quorvik::CaptureRun::Outcome outcome);

private:
    void end(Outcome outcome);
    // The save runs on whether or not the run is still there: it holds only what it uses.
    static QCoro::Task<bool> saveInterruptedCapture(PendingTranscribing* pending, Logger log, DictationCapture capture,
        std::optional<QUuid> recordingID, std::optional<QString> bundleID);

    // Carries a returned capture to the road its texts and audio call for.
    QCoro::Task<> routeCapture(DictationCapture capture);
    // The on-device road; false when it delivered nothing and the batch road follows.
    QCoro::Task<bool> routeOnDevice(const DictationCapture& capture);
    // The batch road: the run's audio queued, then sent, raced against a late live final.
    QCoro::Task<> routeToBatch(DictationCapture capture);
    // Queued before the request, so that no failure of the request can lose the recording.
    QCoro::Task<> queueBatchCopy(const DictationCapture& capture);
    // The batch request sent while a late live final is awaited: the final, when it
    // comes complete, cancels the request; else the request's answer is taken.
    QCoro::Task<> raceLateFinal(const DictationCapture& capture, TranscriptionRequest request);
    // Ends the capture when it holds no audio, or too little to send.
    bool endsWithoutUsableAudio(const DictationCapture& capture);
    // The focus read for the paste while the answer is on its way.
    void anticipatePaste();
    // The account changed while the capture was transcribed: nothing is delivered.
    bool endsOnStoresChange();
    // An account's refusal keeps the recording queued untouched by the recovery.
    QCoro::Task<> keepRefusedCapture(const TranscriptionRequest& request, TranscriptionError error);

    // The batch answer checked: a usable text goes on to its delivery; a raw transcript
    // whose clean-up did not verify is pasted raw; no speech keeps the recording.
    QCoro::Task<> takeBatchAnswer(TranscriptionRequest request, TranscriptionResponse response);
    QCoro::Task<> keepSilentBatchCapture(const TranscriptionRequest& request, bool spokenLength);
    // A raw transcript whose clean-up did not verify: kept in History and pasted raw.
    QCoro::Task<> keepRawBatchTranscript(const TranscriptionRequest& request, TranscriptionResponse response);
    // An accepted batch answer's text, delivered into the History entry of the run's
    // queued copy; an empty one is kept as a row for the recording.
    struct AcceptedText {
        QString text {};
        bool aiProcessed = false;
        QString engine {};
    };
    // The accepted text stored on the run's queued copy, delivered, and the copy settled.
    QCoro::Task<> deliverAcceptedBatchText(const TranscriptionRequest& request, AcceptedText accepted);
    QCoro::Task<> settleBatchCopy(const AcceptedText& accepted, PasteDeliveryResult delivered);
    QCoro::Task<PasteDeliveryResult> deliver(const TranscriptionRequest& request, AcceptedText accepted);

    // A delivery of a final and whether History took it (none when nothing was written).
    struct FinalDelivery {
        TextCleanupDelivery outcome;
        std::optional<bool> historyPersisted;
    };
    QCoro::Task<FinalDelivery> deliverOnDeviceInto(QString text);
    QCoro::Task<FinalDelivery> cleanupAndDeliverInto(CleanupRequest request, QString stage);
    // A final's text delivered, its paste marked on the stopwatch as `pasteMark`.
    QCoro::Task<FinalDelivery> deliverFinal(CaptureDelivery::Delivery delivery, QString pasteMark);
    // The verified live final's delivery; none when refused.
    QCoro::Task<std::optional<PasteDeliveryResult>> deliverLiveStreamedInto(QString text, bool aiProcessed);
    // A provider's final whose clean-up did not verify: queued with its failure, kept
    // in History and pasted raw.
    QCoro::Task<> keepUnverifiedProviderFinal(QString text);
    // Drops the queued copy of a delivered final once History holds it.
    QCoro::Task<> settleDeliveredFinal(std::optional<QUuid> pendingID, std::optional<bool> historyPersisted);
    void noteDeliveryLatency(const PasteDeliveryResult& result);
    // Nothing was said: the notice, the cue and the summary.
    void endWithoutSpeech(const QString& mark);

    const Logger m_log { LogCategory::pipeline };
    const PipelineCollaborators& m_c;
    const std::shared_ptr<CaptureDelivery> m_delivery;
    const std::shared_ptr<CaptureRecovery> m_recovery;
    State m_state;
    std::optional<QCoro::Task<bool>> m_interruptedSave;
    bool m_ended = false;
    bool m_aborted = false;
};

} // namespace quorvik

#pragma once

#include "Dictation/DictationCapture.h"
#include "Logging/Logger.h"
#include "Pipeline/CaptureDelivery.h"
#include "Pipeline/CaptureRecovery.h"
#include "Pipeline/CaptureRun.h"
#include "Pipeline/PipelineCollaborators.h"
#include "Transcription/CleanupError.h"
#include "Transcription/CleanupRequest.h"
#include "Transcription/TranscriptionError.h"
#include "Transcription/TranscriptionRequest.h"
#include "Transcription/TranscriptionResponse.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvik {

// One capture from the stop on: the capture the recorder handed back carried to the
// road its texts and audio call for (a live final, an on-device text, else the batch
// road with the audio queued first and raced against a late live final), the answer
// checked, and the text delivered; what cannot be delivered goes to the recovery.
// Every road works on the capture's own run. Owned by the pipeline; main thread only.
class CaptureRoads : public QObject {
public:
    using PasteDeliveryResult = CaptureDelivery::PasteDeliveryResult;
    using TranscriptionTask = QCoro::Task<tl::expected<TranscriptionResponse, TranscriptionError>>;

    // Less audio than this is no recording worth sending.
    static constexpr qsizetype minimumAudioBytes = 200;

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

    CaptureRoads(const PipelineCollaborators& collaborators, CaptureDelivery& delivery, CaptureRecovery& recovery);

    // Takes in what the recorder handed back at the stop and carries it to its road.
    QCoro::Task<> carry(std::shared_ptr<CaptureRun> run, DictationCapture capture);
    // The stop returned no capture: the user is told why, and whether the save of a
    // microphone failure's audio (`interruptedSave`, when one was handed over) kept it.
    QCoro::Task<> endWithoutCapture(CaptureRun& run, std::optional<QCoro::Task<bool>> interruptedSave);
    // A capture a microphone failure cut short, as the recorder hands it over: queued
    // for retry under the id and app of `run`, never pasted. The stop that follows
    // awaits the save before it tells the user.
    void takeInterruptedCapture(std::shared_ptr<CaptureRun> run, DictationCapture capture);
    // The save of the interrupted audio of `current`, if one was handed over for it.
    std::optional<QCoro::Task<bool>> takeInterruptedSave(const std::shared_ptr<CaptureRun>& current);

    // Carries a returned capture to the road its texts and audio call for.
    QCoro::Task<> routeCapture(std::shared_ptr<CaptureRun> run, DictationCapture capture);
    // One batch request for the run (or the one already under way), its answer checked,
    // the accepted text stored on the run's queued copy before it is delivered.
    QCoro::Task<> runSingleShotTranscribe(
        CaptureRun& run, TranscriptionRequest request, std::optional<TranscriptionTask> inFlight = std::nullopt);

    // Finals already in hand: the verified clean-up of provider and on-device texts
    // (CaptureRoadsFinals.cpp). Each delivers under the run's app, policy and engine,
    // into the History entry of its queued copy when it has one.
    // Delivers a live final whose clean-up the server verified; false (nothing shown or
    // stored) when the final lacks that proof or holds no speech, so the caller falls
    // back to another road.
    QCoro::Task<bool> deliverLiveStreamed(CaptureRun& run, QString text, bool aiProcessed);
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
    QCoro::Task<bool> saveInterruptedCapture(
        DictationCapture capture, std::optional<QUuid> recordingID, std::optional<QString> bundleID);
    // The on-device road; false when it delivered nothing and the batch road follows.
    QCoro::Task<bool> routeOnDevice(CaptureRun& run, const DictationCapture& capture);
    // The batch road: the run's audio queued, then sent, raced against a late live final.
    QCoro::Task<> routeToBatch(std::shared_ptr<CaptureRun> run, DictationCapture capture);
    // Queued before the request, so that no failure of the request can lose the recording.
    QCoro::Task<> queueBatchCopy(CaptureRun& run, const DictationCapture& capture);
    // The batch request sent while a late live final is awaited: the final, when it
    // comes complete, cancels the request; else the request's answer is taken.
    QCoro::Task<> raceLateFinal(CaptureRun& run, const DictationCapture& capture, TranscriptionRequest request);
    // Ends the capture when it holds no audio, or too little to send.
    bool endsWithoutUsableAudio(CaptureRun& run, const DictationCapture& capture);
    // The account changed while the capture was transcribed: nothing is delivered.
    bool endsOnStoresChange(CaptureRun& run);
    // An account's refusal keeps the recording queued untouched by the recovery.
    QCoro::Task<> keepRefusedCapture(CaptureRun& run, const TranscriptionRequest& request, TranscriptionError error);

    // The batch answer checked: a usable text goes on to its delivery; a raw transcript
    // whose clean-up did not verify is pasted raw; no speech keeps the recording.
    QCoro::Task<> takeBatchAnswer(CaptureRun& run, TranscriptionRequest request, TranscriptionResponse response);
    QCoro::Task<> keepSilentBatchCapture(CaptureRun& run, const TranscriptionRequest& request, bool spokenLength);
    // A raw transcript whose clean-up did not verify: kept in History and pasted raw.
    QCoro::Task<> keepRawBatchTranscript(
        CaptureRun& run, const TranscriptionRequest& request, TranscriptionResponse response);
    // An accepted batch answer's text, delivered into the History entry of the run's
    // queued copy; an empty one is kept as a row for the recording.
    struct AcceptedText {
        QString text {};
        bool aiProcessed = false;
        QString engine {};
    };
    // The accepted text stored on the run's queued copy, delivered, and the copy settled.
    QCoro::Task<> deliverAcceptedBatchText(CaptureRun& run, const TranscriptionRequest& request, AcceptedText accepted);
    QCoro::Task<> settleBatchCopy(CaptureRun& run, const AcceptedText& accepted, PasteDeliveryResult delivered);
    QCoro::Task<PasteDeliveryResult> deliver(
        CaptureRun& run, const TranscriptionRequest& request, AcceptedText accepted);

    // A delivery of a final and whether History took it (none when nothing was written).
    struct FinalDelivery {
        TextCleanupDelivery outcome;
        std::optional<bool> historyPersisted;
    };
    QCoro::Task<FinalDelivery> deliverOnDeviceInto(CaptureRun& run, QString text);
    QCoro::Task<FinalDelivery> cleanupAndDeliverInto(CaptureRun& run, CleanupRequest request, QString stage);
    // A final's text delivered, its paste marked on the stopwatch as `pasteMark`.
    QCoro::Task<FinalDelivery> deliverFinal(CaptureRun& run, CaptureDelivery::Delivery delivery, QString pasteMark);
    // The verified live final's delivery; none when refused.
    QCoro::Task<std::optional<PasteDeliveryResult>> deliverLiveStreamedInto(
        CaptureRun& run, QString text, bool aiProcessed);
    // A provider's final whose clean-up did not verify: queued with its failure, kept
    // in History and pasted raw.
    QCoro::Task<> keepUnverifiedProviderFinal(CaptureRun& run, QString text);
    // Drops the queued copy of a delivered final once History holds it.
    QCoro::Task<> settleDeliveredFinal(std::optional<QUuid> pendingID, std::optional<bool> historyPersisted);
    void noteDeliveryLatency(CaptureRun& run, const PasteDeliveryResult& result);
    // Nothing was said: the notice, the cue and the summary.
    void endWithoutSpeech(CaptureRun& run, const QString& mark);

    struct InterruptedSave {
        std::weak_ptr<CaptureRun> run;
        QCoro::Task<bool> saved;
    };
    std::optional<InterruptedSave> m_interruptedSave;
    const Logger m_log { LogCategory::pipeline };
    const PipelineCollaborators& m_c;
    CaptureDelivery& m_delivery;
    CaptureRecovery& m_recovery;
};

} // namespace quorvik

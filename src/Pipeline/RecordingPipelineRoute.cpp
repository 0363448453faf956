/*
 * Decides how a finished capture becomes text, and saves captures that a microphone failure cut
 * short. routeCapture tries live text, then the on-device transcript, then a batch transcription
 * of the complete audio, moving on only when a route reports that it did not deliver. The batch
 * route queues the audio before sending it and may race the request against a live final that
 * arrives late. The CaptureRun is shared by these steps and carries the audio, timings and save
 * state between them. Boolean results mean that routing is over, which also covers a pipeline
 * destroyed during an await.
 */
#include "Pipeline/RecordingPipeline.h"

#include "Audio/RecordingTranscoder.h"
#include "Live/LateFinalWatch.h"
#include "Live/LiveLateFinal.h"
#include "Transcription/CleanupCallTrace.h"
#include "Utilities/TextUnits.h"

#include <QPointer>

namespace quorvik {

namespace {

bool nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// The container the bytes themselves show, so that the queue and the request never
// name a format the audio is not in.
TranscriptionAudioFormat formatOf(const QByteArray& audio, TranscriptionAudioFormat declared)
{
    switch (RecordingTranscoder::sniff(audio)) {
    case RecordingTranscoder::Container::wav:
        return TranscriptionAudioFormat::wav;
    case RecordingTranscoder::Container::mp4:
        return TranscriptionAudioFormat::m4a;
    // Unrecognised bytes keep the declared format. Bytes recognised as mp4 but declared as wav are
    // named m4a.
    case RecordingTranscoder::Container::unknown:
        break;
    }
    return declared;
}

} // namespace

// Starts the save without waiting for it and parks the task together with its run;
// takeInterruptedSave() collects it later. m_run must be set, since its ids are read here.
void RecordingPipeline::takeInterruptedCapture(DictationCapture capture)
{
    if (m_capturePurpose == CapturePurpose::ask) {
        // A question cut short is not a dictation: a retry would paste it.
        m_log.info(QStringLiteral("Ask capture cut short by a microphone failure — its audio is not kept"));
        return;
    }
    // The ids are copied into the coroutine's own parameters, so the save doesn't depend on m_run
    // staying the same while it is under way.
    auto saving = saveInterruptedCapture(std::move(capture), m_run->recordingID, m_run->bundleID);
    m_interruptedSave = InterruptedSave { m_run, std::move(saving) };
}

// Hands over the parked save at most once, and only to the run it was started for. The member is
// cleared before that comparison, so a save from an earlier capture is dropped here and can't turn
// up again for a later one.
std::optional<QCoro::Task<bool>> RecordingPipeline::takeInterruptedSave()
{
    if (!m_interruptedSave)
        return std::nullopt;
    InterruptedSave taken = std::move(*m_interruptedSave);
    m_interruptedSave.reset();
    // One handed over for an earlier capture (ended by a cancel, say) is not this one's.
    if (taken.run.lock() != m_run)
        return std::nullopt;
    return std::move(taken.saved);
}

// Returns true only when the queue has stored the audio. Too little audio, no queue and a failed
// save all give false, so a caller can tell whether there is something to retry.
QCoro::Task<bool> RecordingPipeline::saveInterruptedCapture(
    DictationCapture capture, std::optional<QUuid> recordingID, std::optional<QString> bundleID)
{
    const std::optional<QByteArray> audio = firstNonEmptyData({ capture.audio, capture.recording });
    if (!audio || audio->size() < minimumAudioBytes) {
        m_log.info(QStringLiteral("Interrupted capture held no usable audio — nothing saved for retry"));
        co_return false;
    }
    if (!m_c.pending) {
        m_log.error(QStringLiteral("Interrupted capture dropped — no pending queue"));
        co_return false;
    }
    // Needed only for logging after the await. The result of the save is returned even if the
    // pipeline is gone by then.
    const QPointer<RecordingPipeline> self(this);
    auto saving = m_c.pending->save(*audio, formatOf(*audio, capture.audioFormat), capture.durationMs,
        std::move(bundleID), capture.processingPolicy, recordingID);
    const auto saved = co_await saving;
    if (!saved) {
        if (self)
            m_log.error(
                QStringLiteral("Interrupted capture could not be saved for retry: %1"), saved.error().description());
        co_return false;
    }
    if (self)
        m_log.info(QStringLiteral("Interrupted capture saved for retry (%1 bytes, rid=%2)"), qint64(audio->size()),
            CleanupCallTrace::shortID(recordingID));
    co_return true;
}

// Runs the routes in order of preference. The shared run is held as a parameter, so references
// into it stay valid across the awaits even if the pipeline moves on to another run.
QCoro::Task<> RecordingPipeline::routeCapture(std::shared_ptr<CaptureRun> run, DictationCapture capture)
{
    const QPointer<RecordingPipeline> self(this);
    const auto storesNoted = noteCaptureStores();
    PipelineStopwatch& sw = run->stopwatch;
    run->noteRetention(capture.retainRecording, capture.recordingUploadUrl, capture.recordingObjectKey);

    if (nonEmpty(capture.liveText)) {
        sw.noteServerTimings(capture.serverDebug, capture.finalAfterFinalizeMs);
        // A complete provider final ends the routing whatever its delivery does. Live text without
        // that mark may fail to deliver, and the capture then goes on to the routes below.
        if (capture.providerFinalTranscript) {
            sw.path = PipelinePath::providerFinal;
            auto delivering = deliverCompleteProviderFinal(*run, *capture.liveText, capture.aiProcessed);
            co_await delivering;
            co_return;
        }
        sw.path = PipelinePath::live;
        auto delivering = deliverLiveStreamed(*run, *capture.liveText, capture.aiProcessed);
        const bool delivered = co_await delivering;
        if (!self || delivered)
            co_return;
        m_log.error(
            QStringLiteral("Live final unavailable — transcribing complete captured audio through the AI gate"));
    }

    // Also reached after a live delivery that failed, so an on-device transcript gets its chance
    // before the audio is sent.
    if (nonEmpty(capture.onDeviceText)) {
        auto delivering = routeOnDevice(*run, capture);
        const bool delivered = co_await delivering;
        if (!self || delivered)
            co_return;
    }

    // The last use of both values, so they are moved. The batch coroutine then owns the run and
    // the capture for as long as it needs them.
    auto batch = routeToBatch(std::move(run), std::move(capture));
    co_await batch;
}

// Returns false only when the caller should go on to the batch route, which requires audio.
// Delivered text, a transcript kept without audio and a destroyed pipeline all return true.
QCoro::Task<bool> RecordingPipeline::routeOnDevice(CaptureRun& run, const DictationCapture& capture)
{
    const QPointer<RecordingPipeline> self(this);
    run.stopwatch.path = PipelinePath::onDevice;
    auto delivering = deliverOnDevice(run, *capture.onDeviceText);
    TextCleanupDelivery result = co_await delivering;
    if (!self)
        co_return true;
    // At most one retry, on the same transcript, and only when the policy agrees for this error
    // and the time already spent. `result` holds the first failure and its request until the retry
    // has finished, because the assignment happens after the await.
    if (result.failure && m_c.cleanupRetry.shouldRetry(result.failure->error, result.failure->elapsed)) {
        m_log.error(QStringLiteral("⏱ on-device cleanup failed fast — retrying once on the same transcript (rid=%1)"),
            run.stopwatch.rid.value_or(QStringLiteral("none")));
        auto retrying = cleanupAndDeliver(run, result.failure->request, QStringLiteral("cleanup_retry"));
        result = co_await retrying;
        if (!self)
            co_return true;
    }
    if (result.isDelivered())
        co_return true;
    // The batch route would have nothing to send, so the transcript itself is kept. This reads
    // result.failure, so an undelivered result must carry one.
    if (!run.audio) {
        auto keeping = keepOnDeviceTranscriptWithoutAudio(run, result.failure->request.text(), result.failure->error);
        co_await keeping;
        co_return true;
    }
    m_log.error(
        QStringLiteral("On-device AI reframe unavailable — retrying from complete captured audio through the AI gate"));
    co_return false;
}

// Returns true after it has told the user and logged the summary, so the caller must simply stop.
// On false, run.audio is set and holds at least minimumAudioBytes.
bool RecordingPipeline::endsWithoutUsableAudio(CaptureRun& run, const DictationCapture& capture)
{
    PipelineStopwatch& sw = run.stopwatch;
    if (!run.audio) {
        m_log.error(QStringLiteral("Empty cloud capture"));
        // What counts is whether a text is present, not what it contains. With both absent,
        // nothing processed the audio and an error is reported; with liveText present but empty, a
        // recogniser did answer and the report says no speech.
        if (!capture.liveText && !capture.onDeviceText)
            reportQuality(run, AdminTranscriptionQualityCategory::error, QStringLiteral("audio_unprocessable"),
                capture.durationMs, capture.engine);
        else
            reportQuality(run, AdminTranscriptionQualityCategory::noSpeech, QStringLiteral("empty_transcript"),
                capture.durationMs, capture.engine);
        m_c.indicator->show(IndicatorState::notice(QStringLiteral("No transcription received")));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
        sw.mark(QStringLiteral("empty_capture"));
        logSummary(sw);
        return true;
    }
    if (run.audio->size() < minimumAudioBytes) {
        m_log.error(QStringLiteral("Suspiciously short audio (%1 bytes)"), qint64(run.audio->size()));
        reportQuality(run, AdminTranscriptionQualityCategory::error, QStringLiteral("audio_unprocessable"),
            capture.durationMs, capture.engine);
        m_c.indicator->show(
            IndicatorState::error(QStringLiteral("Microphone returned no audio. Check Settings → Sound.")));
        sw.mark(QStringLiteral("short_audio"));
        logSummary(sw);
        return true;
    }
    return false;
}

// Returns a scope guard whose deleter runs even though its pointer is null. The failure is copied
// when the guard is made, so call this after the save attempt; if that attempt left no failure,
// the guard does nothing.
std::shared_ptr<void> RecordingPipeline::holdWhenUnsaved(std::shared_ptr<CaptureRun> run, UnsavedCapture held)
{
    const QPointer<RecordingPipeline> self(this);
    return std::shared_ptr<void>(
        nullptr, [self, run, failure = run->saveFailure, held = std::move(held)](void*) mutable {
            if (!self || !failure)
                return;
            run->saveFailure.reset();
            // Decided when the route ends and not when the save fails. A capture whose text
            // reached History needs no holding, and one whose stores have changed must not be
            // queued for the account now attached.
            if (run->keptInHistory || self->captureStoresChanged())
                return;
            // The text was delivered but not kept, so it travels with the audio and is not lost
            // when the capture is held.
            if (run->unkeptDelivery) {
                held.deliveredText = run->unkeptDelivery->first;
                held.deliveredAIProcessed = run->unkeptDelivery->second;
            }
            self->holdUnsavedCapture(std::move(held), *failure);
        });
}

// Checks the audio, queues it, arms the guard for a failed save, and only then sends the request.
// The reference to run->audio stays valid because the run is a parameter of this coroutine.
QCoro::Task<> RecordingPipeline::routeToBatch(std::shared_ptr<CaptureRun> run, DictationCapture capture)
{
    const QPointer<RecordingPipeline> self(this);
    PipelineStopwatch& sw = run->stopwatch;
    const std::optional<QByteArray>& capturedAudio = run->audio;
    const std::optional<QString> bundleID = run->bundleID;
    sw.path = PipelinePath::batch;
    if (endsWithoutUsableAudio(*run, capture))
        co_return;
    if (capture.usedLiveStreaming)
        m_log.info(
            QStringLiteral("Live path did not yield a pasteable AI result — transcribing complete captured audio"));

    // Queued before the request, so that no failure of the request can lose the recording.
    const TranscriptionAudioFormat format = formatOf(*capturedAudio, capture.audioFormat);
    // Cleared because an earlier route may have worked on the same run. The guard below must see
    // only the outcome of this save and this delivery.
    run->pendingID.reset();
    run->saveFailure.reset();
    run->keptInHistory = false;
    run->unkeptDelivery.reset();
    if (m_c.pending) {
        auto saving = m_c.pending->save(
            *capturedAudio, format, capture.durationMs, bundleID, capture.processingPolicy, run->recordingID);
        const auto saved = co_await saving;
        if (!self)
            co_return;
        if (saved) {
            run->pendingID = saved->id;
        } else {
            m_log.error(QStringLiteral("Pending save failed: %1"), saved.error().description());
            sw.mark(QStringLiteral("save_pending_error"));
            // Only a file system failure is remembered and so leads to holding the capture in
            // memory. Other kinds are logged, and the transcription goes ahead without a queue
            // entry.
            if (saved.error().kind == PendingError::Kind::fileSystem)
                run->saveFailure = saved.error();
        }
    }
    // Whatever the road below does, a capture the queue could not take is held until
    // History keeps its text.
    const auto unsaved = holdWhenUnsaved(run,
        UnsavedCapture { *capturedAudio, format, capture.durationMs, bundleID, capture.processingPolicy,
            run->recordingID, std::nullopt, false, attachedStores() });
    sw.mark(QStringLiteral("save_pending"));
    m_log.info(QStringLiteral("Cloud fallback transcribe — cleanup=%1 stream=off"),
        capture.processingPolicy.cleanupRequested ? QStringLiteral("on") : QStringLiteral("off"));

    TranscriptionRequest request;
    request.audio = *capturedAudio;
    request.audioFormat = format;
    request.durationMs = capture.durationMs;
    request.appBundleID = bundleID;
    // Follows the capture's policy, unlike a pending retry, which always asks for cleanup.
    request.cleanupEnabled = capture.processingPolicy.cleanupRequested;
    request.fillerWordsEnabled = capture.processingPolicy.fillerWordsEnabled;
    request.fillerWords = capture.processingPolicy.fillerWords;
    request.vocabulary = capture.processingPolicy.vocabulary;
    request.clientRecordingId = run->recordingID;
    sw.mark(QStringLiteral("request_build"));

    // Set before either road starts, because runSingleShotTranscribe receives the run and the
    // request but not the capture. For the second text the stream draft is offered ahead of the
    // live text.
    run->fallbackSpeechText = capture.onDeviceText;
    run->historyOnlySpeechText = firstNonEmpty({ capture.streamDraftText, capture.liveText });

    if (!capture.lateLiveFinal) {
        auto running = runSingleShotTranscribe(*run, request);
        co_await running;
        co_return;
    }

    auto racing = raceLateFinal(*run, capture, std::move(request));
    co_await racing;
}

// Waits for the late live final while the batch request is already under way. A usable final
// cancels the request and is delivered; otherwise the running request is handed on. `capture` is a
// reference into the awaiting caller's frame.
QCoro::Task<> RecordingPipeline::raceLateFinal(
    CaptureRun& run, const DictationCapture& capture, TranscriptionRequest request)
{
    const QPointer<RecordingPipeline> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    // The batch request runs while the late final is awaited; one of the two delivers,
    // and the request is sent once either way.
    HttpCancellation cancellation;
    // The task starts running as soon as it is created, before the wait below. It sits in an
    // optional so that it can be moved on later if the late final doesn't come.
    std::optional<TranscriptionTask> inFlight(m_c.transcription->transcribe(request, cancellation));
    // A copy of the shared pointer keeps the watch alive for as long as its wait() is pending.
    const std::shared_ptr<LateFinalWatch> watch = capture.lateLiveFinal;
    auto waiting = watch->wait();
    const std::optional<LiveLateFinal> lateFinal = co_await waiting;
    if (!self)
        co_return;
    sw.mark(QStringLiteral("late_final_wait"));
    // The branch reads lateFinal without a further test, so recovery() must answer none when no
    // late final arrived.
    if (LiveLateFinalPolicy::recovery(lateFinal) != LiveLateFinalPolicy::Recovery::none) {
        cancellation.cancel();
        // Its answer is dropped; awaited only so that nothing of it outlives this road.
        auto& cancelled = *inFlight;
        co_await cancelled;
        if (!self)
            co_return;
        const LiveValidatedFinal& final = lateFinal->final;
        m_log.info(QStringLiteral("⏱ late live final won over batch STT (%1 chars, ai=%2) — batch request cancelled"),
            qint64(TextUnits::graphemeCount(final.text)),
            final.aiProcessed() ? QStringLiteral("true") : QStringLiteral("false"));
        sw.path = PipelinePath::lateFinal;
        sw.noteServerTimings(final.serverDebug, final.finalAfterFinalizeMs);
        run.noteRetention(lateFinal->retainRecording, lateFinal->recordingUploadUrl, lateFinal->recordingObjectKey);
        auto delivering = deliverCompleteProviderFinal(
            run, final.text, capture.processingPolicy.cleanupRequested && final.aiProcessed());
        co_await delivering;
        co_return;
    }
    m_log.info(QStringLiteral("⏱ no complete late live final — continuing with complete-audio batch STT"));
    // Passing the running task along makes the single-shot step wait for that answer, so the same
    // audio is not sent a second time.
    auto running = runSingleShotTranscribe(run, request, std::move(inFlight));
    co_await running;
}

} // namespace quorvik

/*
 * Takes a stopped dictation along its roads in a fixed order: a provider's final, streamed live
 * text, on-device text, and at last a batch request over the complete audio. The live and
 * on-device roads report whether they ended the capture; if not, the next one is tried. The roads
 * share the CaptureRun, on which they note path, timings, queued copy and fallback texts. This
 * object can go away during a wait, so its members are used afterwards only if a QPointer still
 * finds it. Audio left by a failed microphone is saved on a side path.
 */
#include "Pipeline/CaptureRoads.h"

#include "Audio/RecordingTranscoder.h"
#include "Live/LateFinalWatch.h"
#include "Live/LiveLateFinal.h"
#include "Pipeline/PipelineMessages.h"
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
    // Recognised bytes win over the declared format: WAV bytes declared as m4a are queued and sent
    // as wav. The declared format stands only when the bytes are not recognised.
    switch (RecordingTranscoder::sniff(audio)) {
    case RecordingTranscoder::Container::wav:
        return TranscriptionAudioFormat::wav;
    case RecordingTranscoder::Container::mp4:
        return TranscriptionAudioFormat::m4a;
    case RecordingTranscoder::Container::unknown:
        break;
    }
    return declared;
}

// Needs run.audio to be set: endsWithoutUsableAudio has to have let the run through first.
TranscriptionRequest batchRequest(const CaptureRun& run, const DictationCapture& capture)
{
    TranscriptionRequest request;
    request.audio = *run.audio;
    request.audioFormat = formatOf(*run.audio, capture.audioFormat);
    request.durationMs = capture.durationMs;
    request.appBundleID = run.bundleID;
    request.cleanupEnabled = capture.processingPolicy.cleanupRequested;
    request.fillerWordsEnabled = capture.processingPolicy.fillerWordsEnabled;
    request.fillerWords = capture.processingPolicy.fillerWords;
    request.vocabulary = capture.processingPolicy.vocabulary;
    request.clientRecordingId = run.recordingID;
    return request;
}

} // namespace

CaptureRoads::CaptureRoads(
    const PipelineCollaborators& collaborators, CaptureDelivery& delivery, CaptureRecovery& recovery)
    : m_c(collaborators)
    , m_delivery(delivery)
    , m_recovery(recovery)
{
}

// --- the stop's capture ---

QCoro::Task<> CaptureRoads::carry(std::shared_ptr<CaptureRun> run, DictationCapture capture)
{
    PipelineStopwatch& sw = run->stopwatch;
    sw.engine = capture.engine;
    if (capture.durationMs)
        sw.set(QStringLiteral("duration_ms"), QString::number(*capture.durationMs));
    sw.mark(QStringLiteral("stop_record"), QStringLiteral("local_asr"), capture.localASRMs);
    run->takeCapture(capture);
    auto route = routeCapture(std::move(run), std::move(capture));
    co_await route;
}

// run is taken by reference and used after the wait, so the caller must keep it alive until this
// task has ended.
QCoro::Task<> CaptureRoads::endWithoutCapture(CaptureRun& run, std::optional<QCoro::Task<bool>> interruptedSave)
{
    const QPointer<CaptureRoads> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    m_delivery.reportQuality(run, AdminTranscriptionQualityCategory::error, QStringLiteral("audio_unprocessable"));
    const AudioRecorderState recorderState = m_c.recorder->state();
    // The audio a microphone failure left was handed over before this stop returned;
    // its save may still be running, and the notice says what became of it.
    bool savedForRetry = false;
    if (interruptedSave) {
        savedForRetry = co_await *interruptedSave;
        if (!self)
            co_return;
    }
    // A saved recording alone also brings the error notice, with a stock message, because the user
    // has to learn that there is something to retry.
    if (recorderState.kind == AudioRecorderState::Kind::error || savedForRetry) {
        QString message = recorderState.kind == AudioRecorderState::Kind::error
            ? recorderState.message.trimmed()
            : QStringLiteral("Microphone capture failed.");
        m_log.error(QStringLiteral("Recorder capture failed: %1"), message);
        if (savedForRetry) {
            // Closes the recorder's message before the second sentence is added: "Device lost"
            // becomes "Device lost. Recording saved for retry." An empty message gets no stop, and
            // trimmed then drops the leading space.
            if (!message.isEmpty() && !message.endsWith(u'.') && !message.endsWith(u'!') && !message.endsWith(u'?'))
                message += u'.';
            message = (message + QStringLiteral(" Recording saved for retry.")).trimmed();
        }
        m_c.indicator->show(IndicatorState::error(message));
        m_c.sounds->play(SoundFeedback::Cue::error);
    } else {
        m_log.error(QStringLiteral("Recorder returned no capture"));
        m_c.indicator->show(IndicatorState::notice(pipelineMessages::noTranscriptionReceived));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
    }
    sw.mark(QStringLiteral("no_capture"));
    m_delivery.logSummary(sw);
}

void CaptureRoads::takeInterruptedCapture(std::shared_ptr<CaptureRun> run, DictationCapture capture)
{
    // A QCoro task starts at once, so the save is under way before anyone waits for it. It gets
    // its own id and application, and so does not need the run to stay alive.
    auto saving = saveInterruptedCapture(std::move(capture), run->recordingID, run->bundleID);
    m_interruptedSave = InterruptedSave { run, std::move(saving) };
}

std::optional<QCoro::Task<bool>> CaptureRoads::takeInterruptedSave(const std::shared_ptr<CaptureRun>& current)
{
    if (!m_interruptedSave)
        return std::nullopt;
    // Taken out before the check, so a save is handed out at most once and a stale one is dropped
    // here too.
    InterruptedSave taken = std::move(*m_interruptedSave);
    m_interruptedSave.reset();
    // One handed over for an earlier capture (ended by a cancel, say) is not this one's.
    if (taken.run.lock() != current)
        return std::nullopt;
    return std::move(taken.saved);
}

QCoro::Task<bool> CaptureRoads::saveInterruptedCapture(
    DictationCapture capture, std::optional<QUuid> recordingID, std::optional<QString> bundleID)
{
    const std::optional<QByteArray> audio = CaptureDelivery::firstNonEmptyData({ capture.audio, capture.recording });
    if (!audio || audio->size() < minimumAudioBytes) {
        m_log.info(QStringLiteral("Interrupted capture held no usable audio — nothing saved for retry"));
        co_return false;
    }
    if (!m_c.pending) {
        m_log.error(QStringLiteral("Interrupted capture dropped — no pending queue"));
        co_return false;
    }
    const QPointer<CaptureRoads> self(this);
    auto saving = m_c.pending->save(*audio, formatOf(*audio, capture.audioFormat), capture.durationMs,
        std::move(bundleID), capture.processingPolicy, recordingID);
    const auto saved = co_await saving;
    // The task can outlive this object, so after the wait self guards only the logging; the answer
    // is right either way and is still returned.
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

// --- route ---

QCoro::Task<> CaptureRoads::routeCapture(std::shared_ptr<CaptureRun> run, DictationCapture capture)
{
    const QPointer<CaptureRoads> self(this);
    const auto storesNoted = m_delivery.noteCaptureStores();
    PipelineStopwatch& sw = run->stopwatch;
    run->noteRetention(capture.retainRecording, capture.recordingUploadUrl, capture.recordingObjectKey);

    if (nonEmpty(capture.liveText)) {
        sw.noteServerTimings(capture.serverDebug, capture.finalAfterFinalizeMs);
        // A provider final ends the route whatever comes of its delivery: no other road is tried
        // after it.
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

    // Reached without live text and also after a live delivery that failed, so the on-device text
    // is a second chance before the audio is sent.
    if (nonEmpty(capture.onDeviceText)) {
        auto delivering = routeOnDevice(*run, capture);
        const bool delivered = co_await delivering;
        if (!self || delivered)
            co_return;
    }

    auto batch = routeToBatch(std::move(run), std::move(capture));
    co_await batch;
}

// True means the capture has ended here: delivered, handed to be kept without audio, or this
// object is gone. False sends the caller on to the batch road, and is given only when there is
// audio to transcribe.
QCoro::Task<bool> CaptureRoads::routeOnDevice(CaptureRun& run, const DictationCapture& capture)
{
    const QPointer<CaptureRoads> self(this);
    run.stopwatch.path = PipelinePath::onDevice;
    auto delivering = deliverOnDevice(run, *capture.onDeviceText);
    TextCleanupDelivery result = co_await delivering;
    if (!self)
        co_return true;
    // One retry at most, and only if the policy allows it for this error and the time it took; the
    // same transcript is cleaned up again, without new speech recognition.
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
    // Without audio the batch road has nothing to send, so the transcript is kept here. This
    // relies on an undelivered result carrying its failure.
    if (!run.audio) {
        auto keeping = keepOnDeviceTranscriptWithoutAudio(run, result.failure->request.text(), result.failure->error);
        co_await keeping;
        co_return true;
    }
    m_log.error(
        QStringLiteral("On-device AI reframe unavailable — retrying from complete captured audio through the AI gate"));
    co_return false;
}

// --- batch road ---

bool CaptureRoads::endsWithoutUsableAudio(CaptureRun& run, const DictationCapture& capture)
{
    // A true result means the user has been told and the summary written, so the caller must stop.
    PipelineStopwatch& sw = run.stopwatch;
    if (!run.audio) {
        m_log.error(QStringLiteral("Empty cloud capture"));
        // What counts is whether a text is present, not whether it says anything. An on-device
        // text that is present but empty is reported as no speech; with neither text present the
        // audio itself is blamed.
        if (!capture.liveText && !capture.onDeviceText)
            m_delivery.reportQuality(run, AdminTranscriptionQualityCategory::error,
                QStringLiteral("audio_unprocessable"), capture.durationMs, capture.engine);
        else
            m_delivery.reportQuality(run, AdminTranscriptionQualityCategory::noSpeech,
                QStringLiteral("empty_transcript"), capture.durationMs, capture.engine);
        m_c.indicator->show(IndicatorState::notice(pipelineMessages::noTranscriptionReceived));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
        sw.mark(QStringLiteral("empty_capture"));
        m_delivery.logSummary(sw);
        return true;
    }
    if (run.audio->size() < minimumAudioBytes) {
        m_log.error(QStringLiteral("Suspiciously short audio (%1 bytes)"), qint64(run.audio->size()));
        m_delivery.reportQuality(run, AdminTranscriptionQualityCategory::error, QStringLiteral("audio_unprocessable"),
            capture.durationMs, capture.engine);
        m_c.indicator->show(
            IndicatorState::error(QStringLiteral("Microphone returned no audio. Check Settings → Sound.")));
        sw.mark(QStringLiteral("short_audio"));
        m_delivery.logSummary(sw);
        return true;
    }
    return false;
}

QCoro::Task<> CaptureRoads::routeToBatch(std::shared_ptr<CaptureRun> run, DictationCapture capture)
{
    const QPointer<CaptureRoads> self(this);
    PipelineStopwatch& sw = run->stopwatch;
    sw.path = PipelinePath::batch;
    if (endsWithoutUsableAudio(*run, capture))
        co_return;
    if (capture.usedLiveStreaming)
        m_log.info(
            QStringLiteral("Live path did not yield a pasteable AI result — transcribing complete captured audio"));

    // Queued before the request is sent, so that a failed request leaves a copy to retry.
    auto queueing = queueBatchCopy(*run, capture);
    co_await queueing;
    if (!self)
        co_return;
    TranscriptionRequest request = batchRequest(*run, capture);
    // Whatever the road below does, a capture the queue could not take is held until
    // History keeps its text.
    const auto unsaved = m_recovery.holdWhenUnsaved(run,
        CaptureRecovery::UnsavedCapture { request.audio, request.audioFormat, capture.durationMs, run->bundleID,
            capture.processingPolicy, run->recordingID, std::nullopt, false, m_delivery.attachedStores() });
    sw.mark(QStringLiteral("save_pending"));
    m_log.info(QStringLiteral("Cloud fallback transcribe — cleanup=%1 stream=off"),
        capture.processingPolicy.cleanupRequested ? QStringLiteral("on") : QStringLiteral("off"));
    sw.mark(QStringLiteral("request_build"));

    // Both must be set before the request runs, as a failure falls back on them. The on-device
    // text may be pasted, the other goes to History only; the stream draft is asked before the
    // live text, so with both present the draft is kept.
    run->fallbackSpeechText = capture.onDeviceText;
    run->historyOnlySpeechText = CaptureDelivery::firstNonEmpty({ capture.streamDraftText, capture.liveText });

    if (!capture.lateLiveFinal) {
        auto running = runSingleShotTranscribe(*run, request);
        co_await running;
        co_return;
    }

    auto racing = raceLateFinal(*run, capture, std::move(request));
    co_await racing;
}

QCoro::Task<> CaptureRoads::queueBatchCopy(CaptureRun& run, const DictationCapture& capture)
{
    // Cleared before the queue is asked, so a missing queue or a refusal cannot leave the outcome
    // of an earlier try on the run.
    run.pendingID.reset();
    run.saveFailure.reset();
    run.keptInHistory = false;
    run.unkeptDelivery.reset();
    if (!m_c.pending)
        co_return;
    const QPointer<CaptureRoads> self(this);
    auto saving = m_c.pending->save(*run.audio, formatOf(*run.audio, capture.audioFormat), capture.durationMs,
        run.bundleID, capture.processingPolicy, run.recordingID);
    const auto saved = co_await saving;
    if (!self)
        co_return;
    if (saved) {
        run.pendingID = saved->id;
        co_return;
    }
    m_log.error(QStringLiteral("Pending save failed: %1"), saved.error().description());
    run.stopwatch.mark(QStringLiteral("save_pending_error"));
    // Only a file-system refusal is noted on the run; other kinds are logged and marked, and the
    // batch road goes on in both cases.
    if (saved.error().kind == PendingError::Kind::fileSystem)
        run.saveFailure = saved.error();
}

QCoro::Task<> CaptureRoads::raceLateFinal(
    CaptureRun& run, const DictationCapture& capture, TranscriptionRequest request)
{
    const QPointer<CaptureRoads> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    // The batch request runs while the late final is awaited; one of the two delivers,
    // and the request is sent once either way.
    HttpCancellation cancellation;
    // Started before the wait, so the batch answer loses no time if the late final does not come.
    // The optional lets the task be handed over further down.
    std::optional<TranscriptionTask> inFlight(m_c.transcription->transcribe(request, cancellation));
    const std::shared_ptr<LateFinalWatch> watch = capture.lateLiveFinal;
    auto waiting = watch->wait();
    const std::optional<LiveLateFinal> lateFinal = co_await waiting;
    if (!self)
        co_return;
    sw.mark(QStringLiteral("late_final_wait"));
    if (LiveLateFinalPolicy::recovery(lateFinal) != LiveLateFinalPolicy::Recovery::none) {
        // Cancelled before the wait for the task, which could otherwise last as long as the whole
        // request.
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
        // Adds to what routeCapture noted: if the capture asked for nothing and the late final
        // brings retain, a valid URL and a key, the recording now has a place to go.
        run.noteRetention(lateFinal->retainRecording, lateFinal->recordingUploadUrl, lateFinal->recordingObjectKey);
        // The text counts as AI-processed only if clean-up was also requested: a processed final
        // with clean-up off is delivered as unprocessed.
        auto delivering = deliverCompleteProviderFinal(
            run, final.text, capture.processingPolicy.cleanupRequested && final.aiProcessed());
        co_await delivering;
        co_return;
    }
    m_log.info(QStringLiteral("⏱ no complete late live final — continuing with complete-audio batch STT"));
    auto running = runSingleShotTranscribe(run, request, std::move(inFlight));
    co_await running;
}

} // namespace quorvik

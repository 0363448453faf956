/*
 * Carries one dictation from the recorder's stop to its end: a pasted text, a history entry, a
 * queued copy for retry or a notice. stop awaits the capture, carry copies it into m_state, and
 * routeCapture tries the live text, then the on-device text, then a batch transcription of the
 * complete audio, moving on when a road delivers nothing. The methods are coroutines that share
 * m_state, so the policy, audio and record must be filled before routing starts, and pendingID
 * ties the queued copy to its history entry. abort can run during a wait, so resumed code checks
 * m_aborted before it goes on. finished is emitted once, whichever road ends the run.
 */
#include "Pipeline/CaptureRun.h"

#include "Live/LateFinalWatch.h"
#include "Live/LiveFinalBudget.h"
#include "Live/LiveLateFinal.h"
#include "Pipeline/BackendFailureNotice.h"
#include "Pipeline/PipelineMessages.h"
#include "Transcription/CleanupCallTrace.h"
#include "Transcription/CleanupResponseValidation.h"
#include "Transcription/FillerWordRemover.h"
#include "Transcription/TranscriptionAnswerText.h"
#include "Transcription/TranscriptionAudioFormat.h"
#include "Transcription/TranscriptionResponseValidation.h"
#include "Utilities/FirstNonEmpty.h"
#include "Utilities/TextUnits.h"

namespace quorvik {

namespace {

using namespace pipelineMessages;

// Fixed target handed to the stopwatch along with a deadline that LiveFinalBudget derives from the
// length of the capture; the target itself does not grow with the recording.
constexpr std::int64_t pasteTargetMs = 1500;
// Reason stored on the queued item when a provider final could not be cleaned.
// keepRawBatchTranscript writes the same words as its own literal, so a change of wording has to
// be made in both places.
const QString cleanupFailedValidation = QStringLiteral("AI reframe failed validation");

// Treats a missing text and an empty one alike. A text of blanks still passes; the delivery
// methods trim it and deal with the empty remainder themselves.
bool nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Needs run.audio to be set, as it is dereferenced unchecked; routeToBatch gets here only after
// endsWithoutUsableAudio has returned false. The audio comes from the run's state and not from the
// capture, because takeCapture may have put the full recording in its place.
TranscriptionRequest batchRequest(const CaptureRun::State& run, const DictationCapture& capture)
{
    TranscriptionRequest request;
    request.audio = *run.audio;
    request.audioFormat = TranscriptionAudioFormats::of(*run.audio, capture.audioFormat);
    request.durationMs = capture.durationMs;
    request.appBundleID = run.record.bundleID;
    request.cleanupEnabled = capture.processingPolicy.cleanupRequested;
    request.fillerWordsEnabled = capture.processingPolicy.fillerWordsEnabled;
    request.fillerWords = capture.processingPolicy.fillerWords;
    request.vocabulary = capture.processingPolicy.vocabulary;
    // The recording's own ID travels with the request, the same one the queued copy and the
    // clean-up request carry.
    request.clientRecordingId = run.record.recordingID;
    return request;
}

// Takes the duration from the caller's request, where noteDeliveryLatency reads it from the
// record. The returned verdict is dropped on purpose; the call is made for what the stopwatch
// notes.
void noteBatchDelivery(
    PipelineStopwatch& sw, const CaptureRun::PasteDeliveryResult& delivered, std::optional<qint64> durationMs)
{
    [[maybe_unused]] const auto noted = sw.noteDelivery(delivered.eventPosted, delivered.eventPostedAt, pasteTargetMs,
        LiveFinalBudget::pasteDeadlineMilliseconds(durationMs));
}

} // namespace

// --- the capture's state ---

CaptureRun::State CaptureRun::State::started(
    const std::optional<Workspace::FrontmostApplication>& front, ContinuousInstant at)
{
    // Each run gets a fresh recording ID here, before any audio exists, so an interrupted capture
    // can already be saved under it. An application without a name still gives its bundle ID, and
    // startAppName then keeps its default.
    State state;
    state.record.recordingID = QUuid::createUuid();
    if (front) {
        state.record.bundleID = front->id;
        if (!front->name.isEmpty())
            state.record.startAppName = front->name;
    }
    state.startedAt = at;
    return state;
}

void CaptureRun::State::takeCapture(const DictationCapture& capture)
{
    // The record prefers the full recording and the transcription prefers the processed audio;
    // each falls back to the other. With empty audio and a recording of 40,000 bytes, both end up
    // holding the recording. When neither has bytes, audio stays as it was, and the batch road
    // tests for exactly that.
    record.recording = capture.recording ? capture.recording : capture.audio;
    if (capture.audio && !capture.audio->isEmpty())
        audio = capture.audio;
    else if (record.recording && !record.recording->isEmpty())
        audio = record.recording;
    record.durationMs = capture.durationMs;
    audioFormat = capture.audioFormat;
    record.engine = capture.engine;
    policy = capture.processingPolicy;
}

CaptureRun::CaptureRun(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery,
    std::shared_ptr<CaptureRecovery> recovery, State state)
    : m_c(collaborators)
    , m_delivery(std::move(delivery))
    , m_recovery(std::move(recovery))
    , m_state(std::move(state))
{
}

// Starts the stopwatch at the moment of the stop and returns the time allowed for the live final.
// It replaces the stopwatch, so a mark made earlier would be lost.
qint64 CaptureRun::stopAt(ContinuousInstant at, std::function<ContinuousInstant()> clock)
{
    m_state.stopwatch = PipelineStopwatch(at, std::move(clock));
    m_state.stopwatch.rid = CleanupCallTrace::shortID(m_state.record.recordingID);
    std::optional<std::int64_t> length;
    // A start at 10.0 s and a stop at 14.2 s give a length of 4200 ms. Without a known start the
    // length stays empty, and LiveFinalBudget decides what that is worth.
    if (m_state.startedAt)
        length = PipelineStopwatch::milliseconds(*m_state.startedAt, at);
    // The start is used up here, so a second call could not measure a length from it again.
    m_state.startedAt.reset();
    return LiveFinalBudget::milliseconds(length);
}

// --- start and end ---

void CaptureRun::abort()
{
    end(Outcome::aborted);
}

// The first call decides the outcome and later ones do nothing. That lets carry call
// end(completed) after an abort without a second signal, and an abort after completion leaves
// m_aborted false.
void CaptureRun::end(Outcome outcome)
{
    if (m_ended)
        return;
    // Both flags are set before the signal goes out, so a slot that calls abort or end again finds
    // the run already over.
    m_ended = true;
    m_aborted = outcome == Outcome::aborted;
    emit finished(outcome);
}

// --- the stop's capture ---

QCoro::Task<> CaptureRun::stop(qint64 liveFinalBudget)
{
    // The microphone's tail starts here; drawing the processing state takes longer
    // than the rest of this stop, so it comes after.
    auto stopping = m_c.recorder->stopCapture(liveFinalBudget);
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::processing));
    std::optional<DictationCapture> capture = co_await stopping;
    // An abort during the wait has already emitted finished; whatever the recorder brings after
    // that is dropped without a notice, a sound or a log summary.
    if (m_aborted)
        co_return;
    if (!capture) {
        auto ending = endWithoutCapture();
        co_await ending;
    } else {
        auto carrying = carry(std::move(*capture));
        co_await carrying;
    }
}

// Owns the capture by value, since the routes below it work on references into a coroutine frame
// that must outlive their waits.
QCoro::Task<> CaptureRun::carry(DictationCapture capture)
{
    if (m_aborted)
        co_return;
    PipelineStopwatch& sw = m_state.stopwatch;
    sw.engine = capture.engine;
    if (capture.durationMs)
        sw.set(QStringLiteral("duration_ms"), QString::number(*capture.durationMs));
    sw.mark(QStringLiteral("stop_record"), QStringLiteral("local_asr"), capture.localASRMs);
    // Has to come before routeCapture: the capture is moved away on the next line, and the routes
    // read the policy, audio, engine and duration from m_state.
    m_state.takeCapture(capture);
    auto route = routeCapture(std::move(capture));
    co_await route;
    // Reached also when a route returned early because of an abort; end ignores the call then.
    end(Outcome::completed);
}

// Ends the run for a stop that produced no capture, telling a microphone failure from a recorder
// that simply had nothing. It calls end itself, because carry does not run on this road.
QCoro::Task<> CaptureRun::endWithoutCapture()
{
    if (m_aborted)
        co_return;
    PipelineStopwatch& sw = m_state.stopwatch;
    m_delivery->reportQuality(
        m_state.record, AdminTranscriptionQualityCategory::error, QStringLiteral("audio_unprocessable"));
    // Read before the wait below, so the notice describes the recorder as it was at the stop, even
    // if its state changes while the save runs.
    const AudioRecorderState recorderState = m_c.recorder->state();
    // The audio a microphone failure left was handed over before this stop returned;
    // its save may still be running, and the notice says what became of it.
    bool savedForRetry = false;
    if (m_interruptedSave) {
        auto& saving = *m_interruptedSave;
        savedForRetry = co_await saving;
        if (m_aborted)
            co_return;
    }
    // Either sign is enough to call it a microphone failure. A recording saved for retry counts
    // even when the recorder no longer reports an error, and then the general wording is used.
    if (recorderState.kind == AudioRecorderState::Kind::error || savedForRetry) {
        QString message = recorderState.kind == AudioRecorderState::Kind::error
            ? recorderState.message.trimmed()
            : QStringLiteral("Microphone capture failed.");
        m_log.error(QStringLiteral("Recorder capture failed: %1"), message);
        if (savedForRetry) {
            // Closes the recorder's message as a sentence before the next one is added: "Device
            // lost" becomes "Device lost. Recording saved for retry." An empty message gets no
            // full stop, and the trim below removes the leading space.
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
    m_delivery->logSummary(sw);
    end(Outcome::completed);
}

// Starts the save at once and keeps its task, so that endWithoutCapture can wait for the result.
// The hand-over therefore has to happen before that method looks at m_interruptedSave.
void CaptureRun::takeInterruptedCapture(DictationCapture capture)
{
    m_interruptedSave = saveInterruptedCapture(
        m_c.pending, m_log, std::move(capture), m_state.record.recordingID, m_state.record.bundleID);
}

// Takes the queue, the logger and the IDs as parameters instead of reading the run's state. Those
// passed by value live in the coroutine's own frame, so the save does not depend on what happens
// to m_state meanwhile. The result is true only when the queue accepted the audio.
QCoro::Task<bool> CaptureRun::saveInterruptedCapture(PendingTranscribing* pending, Logger log, DictationCapture capture,
    std::optional<QUuid> recordingID, std::optional<QString> bundleID)
{
    // Processed audio is preferred and the full recording is the substitute, the same preference
    // takeCapture has for the audio to transcribe.
    const std::optional<QByteArray> audio = FirstNonEmpty::data({ capture.audio, capture.recording });
    // Too few bytes are treated like no audio, using the limit the batch road applies, so the
    // queue does not fill with items that road would turn away.
    if (!audio || audio->size() < minimumAudioBytes) {
        log.info(QStringLiteral("Interrupted capture held no usable audio — nothing saved for retry"));
        co_return false;
    }
    if (!pending) {
        log.error(QStringLiteral("Interrupted capture dropped — no pending queue"));
        co_return false;
    }
    auto saving = pending->save(*audio, TranscriptionAudioFormats::of(*audio, capture.audioFormat), capture.durationMs,
        std::move(bundleID), capture.processingPolicy, recordingID);
    const auto saved = co_await saving;
    if (!saved) {
        log.error(QStringLiteral("Interrupted capture could not be saved for retry: %1"), saved.error().description());
        co_return false;
    }
    log.info(QStringLiteral("Interrupted capture saved for retry (%1 bytes, rid=%2)"), qint64(audio->size()),
        CleanupCallTrace::shortID(recordingID));
    co_return true;
}

// --- route ---

QCoro::Task<> CaptureRun::routeCapture(DictationCapture capture)
{
    // Kept in a local until the coroutine ends, so it spans all three roads. It is taken before
    // the first wait, ahead of the later questions about changed or attached stores.
    const auto storesNoted = m_delivery->noteCaptureStores();
    PipelineStopwatch& sw = m_state.stopwatch;
    m_state.record.noteRetention(capture.retainRecording, capture.recordingUploadUrl, capture.recordingObjectKey);

    // A live text goes first because it needs no further request when its AI result is verified.
    if (nonEmpty(capture.liveText)) {
        sw.noteServerTimings(capture.serverDebug, capture.finalAfterFinalizeMs);
        // A complete provider final never continues to the roads below:
        // deliverCompleteProviderFinal cleans the text itself, or keeps it raw. An ordinary live
        // final that is rejected falls through to them.
        if (capture.providerFinalTranscript) {
            sw.path = PipelinePath::providerFinal;
            auto delivering = deliverCompleteProviderFinal(*capture.liveText, capture.aiProcessed);
            co_await delivering;
            co_return;
        }
        sw.path = PipelinePath::live;
        auto delivering = deliverLiveStreamed(*capture.liveText, capture.aiProcessed);
        const bool delivered = co_await delivering;
        // Delivered means that a delivery took place, whether or not a paste event was posted, so
        // the same speech is not delivered again by another road.
        if (m_aborted || delivered)
            co_return;
        m_log.error(
            QStringLiteral("Live final unavailable — transcribing complete captured audio through the AI gate"));
    }

    if (nonEmpty(capture.onDeviceText)) {
        auto delivering = routeOnDevice(capture);
        const bool delivered = co_await delivering;
        if (m_aborted || delivered)
            co_return;
    }

    // The capture is moved into the last road, so nothing after this line may read it. The roads
    // above borrowed it by reference and have finished by now.
    auto batch = routeToBatch(std::move(capture));
    co_await batch;
}

// Returns true when routing is over, which covers a delivery, a silent transcript, an abort and a
// transcript kept without audio. False means that clean-up failed and there is audio for the batch
// road to transcribe.
QCoro::Task<bool> CaptureRun::routeOnDevice(const DictationCapture& capture)
{
    m_state.stopwatch.path = PipelinePath::onDevice;
    auto delivering = deliverOnDevice(*capture.onDeviceText);
    TextCleanupDelivery result = co_await delivering;
    if (m_aborted)
        co_return true;
    // The policy weighs both the error and how long the attempt took, so a slow failure can be
    // refused a second try. At most one retry follows.
    if (result.failure && m_c.cleanupRetry.shouldRetry(result.failure->error, result.failure->elapsed)) {
        m_log.error(QStringLiteral("⏱ on-device cleanup failed fast — retrying once on the same transcript (rid=%1)"),
            m_state.stopwatch.rid.value_or(QStringLiteral("none")));
        // Reuses the request carried by the failure, so trimming and filler removal are not
        // repeated. The separate stage name keeps the marks of the retry apart from those of the
        // first attempt.
        auto retrying = cleanupAndDeliver(result.failure->request, QStringLiteral("cleanup_retry"));
        result = co_await retrying;
        if (m_aborted)
            co_return true;
    }
    if (result.isDelivered())
        co_return true;
    // Without audio the batch road has nothing to send, and the transcript in the failed request
    // is all that is left of the dictation. An undelivered result is expected to carry its
    // failure, which is dereferenced here.
    if (!m_state.audio) {
        auto keeping = keepOnDeviceTranscriptWithoutAudio(result.failure->request.text(), result.failure->error);
        co_await keeping;
        co_return true;
    }
    m_log.error(
        QStringLiteral("On-device AI reframe unavailable — retrying from complete captured audio through the AI gate"));
    co_return false;
}

// --- batch road ---

bool CaptureRun::endsWithoutUsableAudio(const DictationCapture& capture)
{
    // Reports, shows and logs the ending itself when it returns true; the caller only has to
    // return. When it returns false, m_state.audio is set and has at least minimumAudioBytes
    // bytes, which the rest of the batch road relies on.
    PipelineStopwatch& sw = m_state.stopwatch;
    if (!m_state.audio) {
        m_log.error(QStringLiteral("Empty cloud capture"));
        // Presence is tested here, not content. With neither text present the capture counts as
        // unprocessable audio; a text that is present, even as an empty string, makes it a
        // no-speech report.
        if (!capture.liveText && !capture.onDeviceText)
            m_delivery->reportQuality(m_state.record, AdminTranscriptionQualityCategory::error,
                QStringLiteral("audio_unprocessable"), capture.durationMs, capture.engine);
        else
            m_delivery->reportQuality(m_state.record, AdminTranscriptionQualityCategory::noSpeech,
                QStringLiteral("empty_transcript"), capture.durationMs, capture.engine);
        m_c.indicator->show(IndicatorState::notice(pipelineMessages::noTranscriptionReceived));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
        sw.mark(QStringLiteral("empty_capture"));
        m_delivery->logSummary(sw);
        return true;
    }
    // Some bytes, but too few to hold speech, point to the microphone or its settings, so the user
    // gets an error with a hint instead of the plain notice.
    if (m_state.audio->size() < minimumAudioBytes) {
        m_log.error(QStringLiteral("Suspiciously short audio (%1 bytes)"), qint64(m_state.audio->size()));
        m_delivery->reportQuality(m_state.record, AdminTranscriptionQualityCategory::error,
            QStringLiteral("audio_unprocessable"), capture.durationMs, capture.engine);
        m_c.indicator->show(
            IndicatorState::error(QStringLiteral("Microphone returned no audio. Check Settings → Sound.")));
        sw.mark(QStringLiteral("short_audio"));
        m_delivery->logSummary(sw);
        return true;
    }
    return false;
}

QCoro::Task<> CaptureRun::routeToBatch(DictationCapture capture)
{
    PipelineStopwatch& sw = m_state.stopwatch;
    // Overwrites the path set by a live or on-device attempt, so the summary names the road that
    // finished the capture.
    sw.path = PipelinePath::batch;
    if (endsWithoutUsableAudio(capture))
        co_return;
    if (capture.usedLiveStreaming)
        m_log.info(
            QStringLiteral("Live path did not yield a pasteable AI result — transcribing complete captured audio"));

    // The audio is queued before the request goes out, so that a failed transcription, a refused
    // account or a changed account leaves a copy to retry.
    auto queueing = queueBatchCopy(capture);
    co_await queueing;
    if (m_aborted)
        co_return;
    TranscriptionRequest request = batchRequest(m_state, capture);
    // Whatever the road below does, a capture the queue could not take is held until
    // History keeps its text.
    const auto unsaved = m_recovery->holdWhenUnsaved(m_state.record.saveFailure,
        { .audio = request.audio,
            .audioFormat = request.audioFormat,
            .durationMs = capture.durationMs,
            .appBundleID = m_state.record.bundleID,
            .processingPolicy = capture.processingPolicy,
            .clientRecordingId = m_state.record.recordingID,
            .stores = m_delivery->attachedStores() });
    sw.mark(QStringLiteral("save_pending"));
    m_log.info(QStringLiteral("Cloud fallback transcribe — cleanup=%1 stream=off"),
        capture.processingPolicy.cleanupRequested ? QStringLiteral("on") : QStringLiteral("off"));
    sw.mark(QStringLiteral("request_build"));

    // The two texts are kept apart because they are used differently. The on-device text may stand
    // in for a batch answer without usable speech, while the draft or live text is handed only to
    // the recovery from a failed request.
    m_state.fallbackSpeechText = capture.onDeviceText;
    m_state.historyOnlySpeechText = FirstNonEmpty::text({ capture.streamDraftText, capture.liveText });

    // Without a late final to wait for there is no race, and the request is sent and awaited
    // directly.
    if (!capture.lateLiveFinal) {
        auto running = runSingleShotTranscribe(request);
        co_await running;
        co_return;
    }

    auto racing = raceLateFinal(capture, std::move(request));
    co_await racing;
}

QCoro::Task<> CaptureRun::queueBatchCopy(const DictationCapture& capture)
{
    // Both results are cleared first, so afterwards they speak of this save alone: an ID means a
    // queued copy, a saveFailure means a file system error, and neither means no queue or another
    // kind of refusal.
    m_state.pendingID.reset();
    m_state.record.saveFailure.reset();
    if (!m_c.pending)
        co_return;
    auto saving = m_c.pending->save(*m_state.audio, TranscriptionAudioFormats::of(*m_state.audio, capture.audioFormat),
        capture.durationMs, m_state.record.bundleID, capture.processingPolicy, m_state.record.recordingID);
    const auto saved = co_await saving;
    if (m_aborted)
        co_return;
    if (saved) {
        m_state.pendingID = saved->id;
        co_return;
    }
    m_log.error(QStringLiteral("Pending save failed: %1"), saved.error().description());
    m_state.stopwatch.mark(QStringLiteral("save_pending_error"));
    // Only a file system failure is passed on in the record, where holdWhenUnsaved reads it; other
    // kinds end with the log line and the mark. The transcription goes ahead in either case.
    if (saved.error().kind == PendingError::Kind::fileSystem)
        m_state.record.saveFailure = saved.error();
}

// Lets a late live final overtake the batch request. The capture is borrowed from the frame of
// routeToBatch, which waits for this coroutine and so keeps it alive.
QCoro::Task<> CaptureRun::raceLateFinal(const DictationCapture& capture, TranscriptionRequest request)
{
    PipelineStopwatch& sw = m_state.stopwatch;
    // The batch request runs while the late final is awaited; one of the two delivers,
    // and the request is sent once either way.
    HttpCancellation cancellation;
    // Held in an optional so that the running task can be moved on to runSingleShotTranscribe if
    // the late final does not win.
    std::optional<TranscriptionTask> inFlight(m_c.transcription->transcribe(request, cancellation));
    anticipatePaste();
    // A shared copy of its own keeps the watch alive through the wait.
    const std::shared_ptr<LateFinalWatch> watch = capture.lateLiveFinal;
    auto waiting = watch->wait();
    const std::optional<LiveLateFinal> lateFinal = co_await waiting;
    if (m_aborted)
        co_return;
    sw.mark(QStringLiteral("late_final_wait"));
    // Any recovery other than none means that the late final is complete enough to deliver; the
    // code below then dereferences lateFinal without another check, so the policy must answer none
    // for a missing one.
    if (LiveLateFinalPolicy::recovery(lateFinal) != LiveLateFinalPolicy::Recovery::none) {
        cancellation.cancel();
        // Its answer is dropped; awaited only so that nothing of it outlives this road.
        auto& cancelled = *inFlight;
        co_await cancelled;
        if (m_aborted)
            co_return;
        // A reference into lateFinal, which lives in this frame until the delivery below has been
        // awaited.
        const LiveValidatedFinal& final = lateFinal->final;
        m_log.info(QStringLiteral("⏱ late live final won over batch STT (%1 chars, ai=%2) — batch request cancelled"),
            qint64(TextUnits::graphemeCount(final.text)),
            final.aiProcessed() ? QStringLiteral("true") : QStringLiteral("false"));
        sw.path = PipelinePath::lateFinal;
        sw.noteServerTimings(final.serverDebug, final.finalAfterFinalizeMs);
        m_state.record.noteRetention(
            lateFinal->retainRecording, lateFinal->recordingUploadUrl, lateFinal->recordingObjectKey);
        // Counts as AI-processed only when the user asked for clean-up and the final had it. With
        // clean-up on and an unprocessed final this is false, and the text goes through the text
        // clean-up; with clean-up off it is false too, and the text is pasted without it.
        auto delivering = deliverCompleteProviderFinal(
            final.text, capture.processingPolicy.cleanupRequested && final.aiProcessed());
        co_await delivering;
        co_return;
    }
    m_log.info(QStringLiteral("⏱ no complete late live final — continuing with complete-audio batch STT"));
    // Hands over the task that is already running, so the answer is awaited and no second request
    // is sent.
    auto running = runSingleShotTranscribe(request, std::move(inFlight));
    co_await running;
}

// --- batch answers ---

QCoro::Task<> CaptureRun::runSingleShotTranscribe(
    TranscriptionRequest request, std::optional<TranscriptionTask> inFlight)
{
    // Empty until one of the two branches assigns it; both do, so the dereferences below always
    // find an answer.
    std::optional<tl::expected<TranscriptionResponse, TranscriptionError>> answer;
    if (inFlight) {
        auto& running = *inFlight;
        answer = co_await running;
    } else {
        auto transcribing = m_c.transcription->transcribe(request);
        anticipatePaste();
        answer = co_await transcribing;
    }
    // The account is checked before the answer is opened, so neither its text nor its error is
    // acted on for an account that has changed. After an abort the check is skipped, and with it
    // the notice and sound it would produce.
    if (m_aborted || endsOnStoresChange())
        co_return;

    if (!*answer) {
        const TranscriptionError error = answer->error();
        // The account errors keep the recording queued untouched by the recovery: the
        // user's next step is the account, not the text.
        if (const BackendFailure* failure = error.backendFailure(); failure && failure->refusesAccount()) {
            auto keeping = keepRefusedCapture(request, error);
            co_await keeping;
            co_return;
        }
        // Every other error goes to the recovery, with the queued ID, both spare texts and the
        // original request, so it can work without asking the run for more.
        auto recovering
            = m_recovery->recoverFromFailedTranscribe({ .record = m_state.record,
                                                          .pendingID = m_state.pendingID,
                                                          .fallbackSpeechText = m_state.fallbackSpeechText,
                                                          .historyOnlySpeechText = m_state.historyOnlySpeechText },
                m_state.stopwatch, CaptureRecovery::DeliveryFailure(error), request);
        co_await recovering;
        co_return;
    }

    auto taking = takeBatchAnswer(std::move(request), **answer);
    co_await taking;
}

// The request is out (a task runs up to its first wait): the focus the text will go to
// is read while the answer is on its way, not after it.
void CaptureRun::anticipatePaste()
{
    // Optional collaborator: without it the focus is simply not read ahead of time.
    if (m_c.paste)
        m_c.paste->anticipatePaste();
}

// More than a question: when the account changed it also shows the notice, plays the sound, marks
// the stopwatch and logs the summary. The caller must return on true and add no ending of its own.
bool CaptureRun::endsOnStoresChange()
{
    if (!m_delivery->captureStoresChanged())
        return false;
    // Its text and recording are the other account's: the queued copy waits in that
    // account's folder for its next retry.
    m_log.error(QStringLiteral("The account changed while the capture was transcribed — it stays queued in its "
                               "own account, nothing delivered"));
    m_c.indicator->show(IndicatorState::notice(QStringLiteral("Saved for retry")));
    m_c.sounds->play(SoundFeedback::Cue::cancelled);
    m_state.stopwatch.mark(QStringLiteral("account_changed"));
    m_delivery->logSummary(m_state.stopwatch);
    return true;
}

// Used when the backend refuses the account. The failure is written to the queued copy before the
// user is told, and no text is delivered.
QCoro::Task<> CaptureRun::keepRefusedCapture(const TranscriptionRequest& request, TranscriptionError error)
{
    // An ID exists only after a successful save, so it also stands for a queue being there.
    if (m_state.pendingID) {
        auto recording = CaptureRecovery::recordPendingFailure(m_c.pending, *m_state.pendingID, error.description());
        co_await recording;
        if (m_aborted)
            co_return;
    }
    m_delivery->handleTranscriptionError(error, false);
    m_delivery->reportQuality(m_state.record, error, request.durationMs);
    m_state.stopwatch.mark(QStringLiteral("network_error"));
    m_delivery->logSummary(m_state.stopwatch);
}

// Sorts an answer into three endings: a raw text kept because its AI result failed validation, a
// recording kept because no speech came back, or an accepted text to deliver. An accepted text may
// be empty when the silence is believable.
QCoro::Task<> CaptureRun::takeBatchAnswer(TranscriptionRequest request, TranscriptionResponse response)
{
    PipelineStopwatch& sw = m_state.stopwatch;
    sw.mark(QStringLiteral("network"));
    if (response.timeToTextMs)
        sw.set(QStringLiteral("transcribe_server_ms"), QString::number(*response.timeToTextMs));
    m_state.record.noteRetention(response.retainRecording, response.recordingUploadUrl, response.recordingObjectKey);
    const bool accepted = TranscriptionResponseValidation::accepts(response, request);
    QString speechText;
    // For an answer verified as holding no speech the search is skipped, so the on-device text
    // cannot put words into a silence the backend confirmed.
    if (!response.isVerifiedNoSpeech() && !response.hasVerifiedNoContentMetadata()) {
        auto recovering = TranscriptionAnswerText::recoverableSpeechText(
            { response, request, m_state.fallbackSpeechText, accepted }, *m_c.cleanupFormatter, m_log);
        speechText = co_await recovering;
        if (m_aborted)
            co_return;
    }
    sw.mark(QStringLiteral("result_check"));

    // Judged from the duration and the number of bytes, because an empty answer to a recording
    // that looks like speech is not to be taken for silence.
    const bool spokenLength = CaptureRecovery::audioLooksLikeSpokenCapture(request.durationMs, request.audio.size());
    // Applies when clean-up was asked for, validation refused the answer and no speech text could
    // be recovered, yet the raw transcript is not blank. It must come before the next test, which
    // would match too and treat the capture as silent.
    if (speechText.isEmpty() && request.cleanupEnabled && !response.raw.trimmed().isEmpty() && !accepted) {
        auto keeping = keepRawBatchTranscript(request, response);
        co_await keeping;
        co_return;
    }
    // An accepted empty answer for audio that looks like speech stops here, as does an empty
    // answer that failed validation. An accepted empty answer for audio that does not look spoken
    // passes on and is delivered as "no transcription".
    if (speechText.isEmpty() && (spokenLength || !accepted)) {
        auto keeping = keepSilentBatchCapture(request, spokenLength);
        co_await keeping;
        co_return;
    }
    // An empty text is never labelled as AI-processed, even with clean-up on.
    const bool aiProcessed = !speechText.isEmpty() && request.cleanupEnabled;
    auto delivering = deliverAcceptedBatchText(request, { speechText, aiProcessed, response.engine });
    co_await delivering;
}

// Keeps a capture whose transcription yielded no words, passing the queued ID on so that the
// recovery can work on the existing copy.
QCoro::Task<> CaptureRun::keepSilentBatchCapture(const TranscriptionRequest& request, bool spokenLength)
{
    m_log.error(QStringLiteral("Batch transcribe returned no usable speech"));
    auto persisting = m_recovery->persistUntranscribedCapture(m_state.record,
        { .id = m_state.pendingID,
            .source = request.appBundleID,
            .emptyTranscript = true,
            .pendingError = QStringLiteral("No usable transcription was returned") });
    co_await persisting;
    if (m_aborted)
        co_return;
    // The spoken length decides the mark, also when the answer had failed validation as well.
    m_state.stopwatch.mark(
        spokenLength ? QStringLiteral("empty_spoken_saved") : QStringLiteral("empty_unverified_saved"));
    m_delivery->logSummary(m_state.stopwatch);
}

QCoro::Task<> CaptureRun::keepRawBatchTranscript(const TranscriptionRequest& request, TranscriptionResponse response)
{
    PipelineStopwatch& sw = m_state.stopwatch;
    const std::optional<QUuid> savedID = m_state.pendingID;
    // Logs the first failure detail present, in the order fallback reason, integrity failure,
    // finish reason, and "unknown" when there is none. A missing server time is logged as -1.
    m_log.error(QStringLiteral("AI reframe did not produce a validated result; pasting the raw transcript "
                               "(engine=%1, failure=%2, server_ms=%3)"),
        response.engine,
        response.fallbackReason.value_or(
            response.integrityFailure.value_or(response.finishReason.value_or(QStringLiteral("unknown")))),
        qint64(response.timeToTextMs.value_or(-1)));
    // The reason is on the queued copy before the raw text is handed on, so an abort during the
    // later steps does not leave the item without it.
    if (savedID) {
        auto recording = CaptureRecovery::recordPendingFailure(
            m_c.pending, *savedID, QStringLiteral("AI reframe failed validation"));
        co_await recording;
        if (m_aborted)
            co_return;
    }
    auto keeping = m_recovery->keepUnverifiedTranscriptInHistory(m_state.record,
        { .text = response.raw,
            .source = request.appBundleID,
            .historyID = savedID,
            .pendingSaved = savedID.has_value(),
            .pasteRaw = true });
    const std::optional<PasteDeliveryResult> delivered = co_await keeping;
    if (m_aborted)
        co_return;
    sw.mark(QStringLiteral("ai_reframe_failed"));
    // No result means that nothing was pasted, so there is no latency to note.
    if (delivered)
        noteBatchDelivery(sw, *delivered, request.durationMs);
    m_delivery->logSummary(sw);
}

// Stores, delivers, then settles: the accepted text goes onto the queued copy, is pasted and
// filed, and only then is the copy removed or marked as failed.
QCoro::Task<> CaptureRun::deliverAcceptedBatchText(const TranscriptionRequest& request, AcceptedText accepted)
{
    PipelineStopwatch& sw = m_state.stopwatch;
    const std::optional<QUuid> savedID = m_state.pendingID;
    // Accept: nothing is pasted before the queued copy holds the accepted text.
    if (savedID && m_c.pending) {
        auto storing = m_c.pending->recordAccepted(*savedID, accepted.text, accepted.aiProcessed);
        const bool stored = co_await storing;
        if (m_aborted)
            co_return;
        // If the text cannot be stored, nothing is delivered and the run ends with an error. The
        // queued copy is not removed here.
        if (!stored) {
            m_c.indicator->show(IndicatorState::error(QStringLiteral("Couldn't save the completed result safely")));
            m_c.sounds->play(SoundFeedback::Cue::error);
            sw.mark(QStringLiteral("accepted_result_persistence_error"));
            m_delivery->logSummary(sw);
            co_return;
        }
    }
    sw.mark(QStringLiteral("accepted_result_saved"));
    auto delivering = deliver(request, accepted);
    const PasteDeliveryResult delivered = co_await delivering;
    if (m_aborted)
        co_return;
    // Without a queued copy there is nothing to settle, and settleBatchCopy dereferences the ID
    // without a check.
    if (!savedID) {
        m_delivery->logSummary(sw);
        co_return;
    }
    auto settling = settleBatchCopy(accepted, delivered);
    co_await settling;
}

QCoro::Task<> CaptureRun::settleBatchCopy(const AcceptedText& accepted, PasteDeliveryResult delivered)
{
    PipelineStopwatch& sw = m_state.stopwatch;
    const QUuid savedID = *m_state.pendingID;
    // Only a history entry that was really stored allows the queued copy to go. Until then it is
    // the one lasting copy of the dictation.
    if (delivered.historyPersisted) {
        auto removing = m_delivery->removePendingOrRecordFailure(savedID, retainedAudioNotRemoved);
        const bool removed = co_await removing;
        if (m_aborted)
            co_return;
        // A failed removal is logged and no more, as the user already has the text and its history
        // entry.
        if (!removed)
            m_log.error(QStringLiteral("Delivered pending recording could not be removed cleanly"));
        sw.mark(QStringLiteral("remove_pending"));
        m_delivery->logSummary(sw);
        co_return;
    }
    auto recording = CaptureRecovery::recordPendingFailure(m_c.pending, savedID, historyNotSaved);
    co_await recording;
    if (m_aborted)
        co_return;
    // A text that was neither filed nor pasted is shown on the indicator, the last place the user
    // can get it from. If it was pasted, or was empty, only the history error is reported.
    if (!accepted.text.isEmpty() && !delivered.eventPosted)
        m_c.indicator->show(IndicatorState::result(accepted.text, accepted.aiProcessed));
    else
        m_c.indicator->show(IndicatorState::error(QStringLiteral("Result couldn't be saved to history")));
    m_c.sounds->play(SoundFeedback::Cue::error);
    sw.mark(QStringLiteral("history_persistence_error"));
    m_delivery->logSummary(sw);
}

// Pastes and files an accepted text, or files an empty entry when there were no words.
// historyPersisted in the result tells settleBatchCopy what to do with the queued copy.
QCoro::Task<CaptureRun::PasteDeliveryResult> CaptureRun::deliver(
    const TranscriptionRequest& request, AcceptedText accepted)
{
    PipelineStopwatch& sw = m_state.stopwatch;
    const QString& text = accepted.text;
    // The history entry takes the ID of the queued item, so the two can be matched later;
    // settleDeliveredFinal finds the delivered text that way.
    const std::optional<QUuid> historyEntryID = m_state.pendingID;
    if (!text.isEmpty()) {
        auto delivering = m_delivery->finalizeDelivery(m_state.record,
            { .text = text,
                .attributionBundleID = request.appBundleID,
                .aiProcessed = accepted.aiProcessed,
                .quality = CaptureDelivery::DeliveryQualityReport::completed(request.cleanupEnabled),
                .historyEntryID = historyEntryID });
        PasteDeliveryResult result = co_await delivering;
        if (m_aborted)
            co_return result;
        sw.markPaste(QStringLiteral("paste"), result.probeFinishedAt, result.eventPostedAt);
        noteBatchDelivery(sw, result, request.durationMs);
        // size counts UTF-16 units, while the live and on-device roads log grapheme counts, so the
        // numbers can differ for the same text: one emoji may be 2 here and 1 there.
        m_log.info(QStringLiteral("Delivered: %1 chars via %2"), qint64(text.size()), accepted.engine);
        co_return result;
    }
    m_log.info(QStringLiteral("Empty transcription — showing 'no transcription received' to user"));
    m_delivery->reportQuality(m_state.record, AdminTranscriptionQualityCategory::noSpeech,
        QStringLiteral("empty_transcript"), request.durationMs, accepted.engine);
    // The empty entry is filed all the same. When it is stored, the result reports the history as
    // kept, and the queued copy of the silent capture can be removed.
    auto adding = m_delivery->addDictationToHistory(m_state.record,
        { .text = QString(), .attributionBundleID = request.appBundleID, .historyEntryID = historyEntryID });
    const bool persisted = co_await adding;
    PasteDeliveryResult result;
    result.historyPersisted = persisted;
    if (m_aborted)
        co_return result;
    m_delivery->showNoTranscriptionReceived(m_state.record);
    sw.mark(QStringLiteral("empty_result"));
    co_return result;
}

// --- finals ---

void CaptureRun::noteDeliveryLatency(const PasteDeliveryResult& result)
{
    // Serves the roads that hold no batch request, so the duration for the deadline comes from the
    // record.
    [[maybe_unused]] const auto noted = m_state.stopwatch.noteDelivery(result.eventPosted, result.eventPostedAt,
        pasteTargetMs, LiveFinalBudget::pasteDeadlineMilliseconds(m_state.record.durationMs));
}

// Tells the user and the log that nothing was said, under the given mark. It does not emit
// finished, which stays with carry, and it files no history entry, unlike the empty case in
// deliver.
void CaptureRun::endWithoutSpeech(const QString& mark)
{
    m_delivery->reportQuality(m_state.record, AdminTranscriptionQualityCategory::noSpeech,
        QStringLiteral("empty_transcript"), m_state.record.durationMs, m_state.record.engine);
    m_c.indicator->show(IndicatorState::notice(noTranscriptionReceived));
    m_c.sounds->play(SoundFeedback::Cue::cancelled);
    m_state.stopwatch.mark(mark);
    m_delivery->logSummary(m_state.stopwatch);
}

// --- live finals ---

QCoro::Task<bool> CaptureRun::deliverLiveStreamed(QString text, bool aiProcessed)
{
    // Reduces the result to whether a delivery was made. It is true even when no paste event was
    // posted, since the text was then already handed to finalizeDelivery.
    auto delivering = deliverLiveStreamedInto(std::move(text), aiProcessed);
    const std::optional<PasteDeliveryResult> delivered = co_await delivering;
    co_return delivered.has_value();
}

// Delivers a live final only when its AI processing is proven. An empty result means that nothing
// was delivered and the caller should try another way.
QCoro::Task<std::optional<CaptureRun::PasteDeliveryResult>> CaptureRun::deliverLiveStreamedInto(
    QString text, bool aiProcessed)
{
    PipelineStopwatch& sw = m_state.stopwatch;
    // Both the user's wish and the proof are required. With clean-up off, a live final is
    // therefore refused here, and deliverCompleteProviderFinal or the later roads paste the text
    // without it.
    if (!m_state.policy.cleanupRequested || !aiProcessed) {
        m_log.error(QStringLiteral("Rejected live final without strict verified AI completion"));
        sw.mark(QStringLiteral("live_ai_proof_missing"));
        co_return std::nullopt;
    }
    const QString trimmed = text.trimmed();
    sw.mark(QStringLiteral("live_final"));
    // Verified but blank is not accepted as silence on this road; returning nothing lets the
    // caller try another source for the same speech.
    if (trimmed.isEmpty()) {
        m_log.info(QStringLiteral("Verified live final contained no speech — falling through to batch STT"));
        sw.mark(QStringLiteral("empty_live_final"));
        co_return std::nullopt;
    }
    auto delivering = m_delivery->finalizeDelivery(m_state.record,
        { .text = trimmed,
            .attributionBundleID = m_state.record.bundleID,
            .aiProcessed = true,
            .quality = CaptureDelivery::DeliveryQualityReport::completed(true),
            .historyEntryID = m_state.pendingID });
    const PasteDeliveryResult result = co_await delivering;
    // An abort still returns the result, so that the caller cannot mistake it for a refused final.
    if (m_aborted)
        co_return result;
    sw.markPaste(QStringLiteral("paste_final"), result.probeFinishedAt, result.eventPostedAt);
    const auto delivery = sw.noteDelivery(result.eventPosted, result.eventPostedAt, pasteTargetMs,
        LiveFinalBudget::pasteDeadlineMilliseconds(m_state.record.durationMs));
    m_log.info(QStringLiteral("⏱ verified AI final delivery (%1 chars, stop_to_post_ms=%2, paste=%3, latency=%4)"),
        qint64(TextUnits::graphemeCount(trimmed)), qint64(delivery.stopToPostMs),
        result.eventPosted ? QStringLiteral("posted") : QStringLiteral("not-posted"),
        PasteLatencyStatuses::text(delivery.status));
    m_delivery->logSummary(sw);
    co_return result;
}

// --- on-device texts and their clean-up ---

QCoro::Task<CaptureRun::TextCleanupDelivery> CaptureRun::deliverOnDevice(QString text)
{
    // Keeps only the outcome. routeOnDevice runs before the batch copy is queued, so it has no use
    // for whether the history was stored.
    auto delivering = deliverOnDeviceInto(std::move(text));
    FinalDelivery delivered = co_await delivering;
    co_return delivered.outcome;
}

QCoro::Task<CaptureRun::TextCleanupDelivery> CaptureRun::cleanupAndDeliver(CleanupRequest request, QString stage)
{
    auto delivering = cleanupAndDeliverInto(std::move(request), std::move(stage));
    FinalDelivery delivered = co_await delivering;
    co_return delivered.outcome;
}

// Trims the text, removes filler words if asked, and then pastes it directly or sends it through
// clean-up, as the policy says. It also serves provider finals that lacked a verified AI result.
QCoro::Task<CaptureRun::FinalDelivery> CaptureRun::deliverOnDeviceInto(QString text)
{
    const DictationProcessingPolicy& processingPolicy = m_state.policy;
    const QString trimmed = text.trimmed();
    // Silence is returned as delivered, because a retry or a failure ending would gain nothing.
    // The missing history value says that no entry was attempted.
    if (trimmed.isEmpty()) {
        endWithoutSpeech(QStringLiteral("empty_on_device"));
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };
    }
    const QString prepared = processingPolicy.fillerWordsEnabled
        ? FillerWordRemover::remove(trimmed, processingPolicy.fillerWords)
        : trimmed;
    // A transcript made up of filler words alone is empty after the removal and ends as silence,
    // without a clean-up request.
    if (prepared.isEmpty()) {
        m_log.info(QStringLiteral("On-device transcript contained only configured filler words"));
        endWithoutSpeech(QStringLiteral("filler_only_on_device"));
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };
    }
    m_state.stopwatch.mark(QStringLiteral("transcript_prep"));
    m_log.info(QStringLiteral("On-device transcript ready (%1 chars) via %2"),
        qint64(TextUnits::graphemeCount(prepared)), m_state.record.engine);

    if (!processingPolicy.cleanupRequested) {
        auto delivering = deliverFinal({ .text = prepared,
                                           .attributionBundleID = m_state.record.bundleID,
                                           .aiProcessed = false,
                                           .quality = CaptureDelivery::DeliveryQualityReport::completed(false),
                                           .historyEntryID = m_state.pendingID },
            QStringLiteral("paste"));
        FinalDelivery delivered = co_await delivering;
        co_return delivered;
    }

    // Built from the prepared text, so a retry with the same request works on words that are
    // already filtered.
    CleanupRequest request({ .text = prepared,
        .appBundleID = m_state.record.bundleID,
        .durationMs = m_state.record.durationMs,
        .fillerWordsEnabled = processingPolicy.fillerWordsEnabled,
        .fillerWords = processingPolicy.fillerWords,
        .vocabulary = processingPolicy.vocabulary,
        .clientRecordingId = m_state.record.recordingID,
        .engine = m_state.record.engine });
    auto cleaning = cleanupAndDeliverInto(std::move(request), QStringLiteral("cleanup"));
    FinalDelivery delivered = co_await cleaning;
    co_return delivered;
}

QCoro::Task<CaptureRun::FinalDelivery> CaptureRun::deliverFinal(CaptureDelivery::Delivery delivery, QString pasteMark)
{
    PipelineStopwatch& sw = m_state.stopwatch;
    auto delivering = m_delivery->finalizeDelivery(m_state.record, std::move(delivery));
    const PasteDeliveryResult result = co_await delivering;
    // Reported as delivered even after an abort, so that no caller reads it as a failed clean-up
    // and starts a retry.
    if (m_aborted)
        co_return FinalDelivery { TextCleanupDelivery::delivered(), result.historyPersisted };
    sw.markPaste(pasteMark, result.probeFinishedAt, result.eventPostedAt);
    noteDeliveryLatency(result);
    m_delivery->logSummary(sw);
    co_return FinalDelivery { TextCleanupDelivery::delivered(), result.historyPersisted };
}

// Runs one clean-up attempt and delivers its text only if validation accepts it. stage names the
// attempt in the stopwatch and the log; a failure is returned to the caller with the request
// inside, and nothing is pasted.
QCoro::Task<CaptureRun::FinalDelivery> CaptureRun::cleanupAndDeliverInto(CleanupRequest request, QString stage)
{
    PipelineStopwatch& sw = m_state.stopwatch;
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::processing));
    const ContinuousInstant started = m_delivery->now();
    // The cancellation is a fresh one that nothing here triggers: an abort does not stop the call,
    // its answer is just dropped after the wait.
    auto cleaning = m_c.cleanupFormatter->cleanup(request, HttpCancellation {});
    const tl::expected<CleanupResponse, CleanupError> answer = co_await cleaning;
    if (m_aborted)
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };

    // Exactly one of these two is set when the block below is done. The code after it relies on
    // that when it dereferences verified.
    std::optional<CleanupError> failure;
    std::optional<QString> verified;
    if (!answer) {
        failure = answer.error();
    } else {
        const CleanupResponse& response = *answer;
        sw.mark(stage);
        sw.noteCleanup(response.callTrace, stage);
        // Noted before validation, so the retention details are kept even when the text is
        // refused.
        m_state.record.noteRetention(
            response.retainRecording, response.recordingUploadUrl, response.recordingObjectKey);
        // Two checks in a row: the answer as a whole must be accepted, and its text must then come
        // out of validation. If either fails, the attempt counts as incomplete output.
        if (CleanupResponseValidation::accepts(response, request))
            verified = CleanupResponseValidation::validatedGeneratedText(response.text, request);
        if (!verified)
            failure = CleanupError::incompleteOutput();
    }

    if (failure) {
        const auto elapsed = m_delivery->now() - started;
        const QString code = CleanupRetryPolicy::logCode(*failure);
        m_log.error(QStringLiteral("Text-only cloud reframe unavailable (rid=%1, stage=%2, error=%3, attempt_ms=%4)"),
            CleanupCallTrace::shortID(request.clientRecordingId()), stage, code,
            qint64(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        // With the stage "cleanup", a call that fails leaves only "cleanup_error", while an answer
        // that fails validation leaves both "cleanup" and "cleanup_error".
        sw.mark(stage + QStringLiteral("_error"));
        sw.set(stage + QStringLiteral("_error"), code);
        // The request moves into the failure, where the caller finds the text for a retry or for
        // keeping it raw. The log line above needs its ID, so it has to come first.
        co_return FinalDelivery { TextCleanupDelivery::cleanupFailed(std::move(request), *failure,
                                      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)),
            std::nullopt };
    }
    // Clean-up may validly leave no words. That is treated as silence and not as a failure, so the
    // text is not retried or pasted raw.
    if (verified->isEmpty()) {
        endWithoutSpeech(QStringLiteral("empty_cleaned"));
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };
    }
    auto delivering = deliverFinal(
        { .text = *verified,
            .attributionBundleID = m_state.record.bundleID,
            .aiProcessed = true,
            .quality = CaptureDelivery::DeliveryQualityReport::completed(m_state.policy.cleanupRequested),
            .historyEntryID = m_state.pendingID },
        QStringLiteral("paste_cleaned"));
    FinalDelivery delivered = co_await delivering;
    co_return delivered;
}

// --- provider finals ---

QCoro::Task<> CaptureRun::settleDeliveredFinal(std::optional<QUuid> pendingID, std::optional<bool> historyPersisted)
{
    // Settles the queued copy after a provider final. Only an explicit false for the history keeps
    // the copy; a missing value, which a silent final returns, goes on to the removal like true
    // does.
    if (!pendingID || !m_c.pending)
        co_return;
    // The queued copy is the only one left until History holds the delivered text.
    if (historyPersisted == false) {
        auto recording = m_c.pending->recordFailure(*pendingID, historyNotSaved);
        co_await recording;
        co_return;
    }
    auto removing = m_c.pending->remove(*pendingID);
    const bool removed = co_await removing;
    if (m_aborted || removed)
        co_return;
    m_log.error(QStringLiteral("Delivered late live final could not drop its pending retry item"));
    // Still queued: the delivered text goes on the item, so that a retry files it again
    // from there and never pastes it a second time.
    std::optional<ClipboardEntry> delivered;
    // The entry was filed under the queued item's ID. The text is taken from there because it is
    // what was delivered, which after clean-up differs from the provider's transcript.
    for (const ClipboardEntry& entry : m_c.history->entries())
        if (entry.id == *pendingID)
            delivered = entry;
    if (delivered) {
        auto storing = m_c.pending->recordAccepted(*pendingID, delivered->text, delivered->aiProcessed);
        co_await storing;
        if (m_aborted)
            co_return;
    }
    // Recorded even when no history entry was found, so the item left in the queue carries a
    // reason.
    auto recording = m_c.pending->recordFailure(*pendingID, retainedAudioNotRemoved);
    co_await recording;
}

// Ends a complete provider final without sending audio for transcription: first as verified AI
// text, then through up to two rounds of text clean-up, and finally as a raw transcript.
QCoro::Task<> CaptureRun::deliverCompleteProviderFinal(QString text, bool aiProcessed)
{
    // Set when the late final won the race, since routeToBatch queues the audio first. A provider
    // final that came with the capture itself has no queued copy from that road.
    const std::optional<QUuid> pendingID = m_state.pendingID;
    auto live = deliverLiveStreamedInto(text, aiProcessed);
    const std::optional<PasteDeliveryResult> liveResult = co_await live;
    if (m_aborted)
        co_return;
    if (liveResult) {
        auto settling = settleDeliveredFinal(pendingID, liveResult->historyPersisted);
        co_await settling;
        co_return;
    }

    m_log.error(QStringLiteral(
        "⏱ provider-final transcript lacks verified AI — text-only cleanup on the final text (no re-upload)"));
    // The second round follows any failed clean-up, without asking the retry policy as
    // routeOnDevice does. With clean-up off the first round pastes the text and returns. The text
    // is copied on each call because a later step still needs it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1)
            m_log.error(QStringLiteral("⏱ provider-final AI cleanup did not verify — retrying the text reframe once"));
        auto delivering = deliverOnDeviceInto(text);
        const FinalDelivery delivered = co_await delivering;
        if (m_aborted)
            co_return;
        if (delivered.outcome.isDelivered()) {
            auto settling = settleDeliveredFinal(pendingID, delivered.historyPersisted);
            co_await settling;
            co_return;
        }
    }
    auto keeping = keepUnverifiedProviderFinal(std::move(text));
    co_await keeping;
}

QCoro::Task<> CaptureRun::keepUnverifiedProviderFinal(QString text)
{
    std::optional<QUuid> savedID = m_state.pendingID;
    // A final that skipped the batch road has not been queued yet, so its audio is saved now to
    // allow a later retry. Failing to save is only logged; the transcript is still kept below.
    if (!savedID && m_state.audio && !m_state.audio->isEmpty() && m_c.pending) {
        auto saving = m_c.pending->save(*m_state.audio, m_state.audioFormat, m_state.record.durationMs,
            m_state.record.bundleID, m_state.policy, m_state.record.recordingID);
        const auto saved = co_await saving;
        if (m_aborted)
            co_return;
        if (saved)
            savedID = saved->id;
        else
            m_log.error(QStringLiteral("Pending save failed: %1"), saved.error().description());
    }
    // Writes the reason to the item whether it was queued earlier or just now.
    if (savedID && m_c.pending) {
        auto recording = m_c.pending->recordFailure(*savedID, cleanupFailedValidation);
        co_await recording;
        if (m_aborted)
            co_return;
    }
    // Both the missing and the present ID are passed on honestly: pendingSaved follows savedID, so
    // the recovery knows whether a recording is waiting for retry.
    auto keeping = m_recovery->keepUnverifiedTranscriptInHistory(m_state.record,
        { .text = text,
            .source = m_state.record.bundleID,
            .historyID = savedID,
            .pendingSaved = savedID.has_value(),
            .pasteRaw = true });
    const std::optional<PasteDeliveryResult> kept = co_await keeping;
    if (m_aborted)
        co_return;
    m_state.stopwatch.mark(QStringLiteral("raw_paste_after_cleanup_error"));
    if (kept)
        noteDeliveryLatency(*kept);
    m_delivery->logSummary(m_state.stopwatch);
}

// Last stop for an on-device transcript that has no recording behind it. It is pasted raw after an
// ordinary clean-up failure, but not after a refusal of the account.
QCoro::Task<> CaptureRun::keepOnDeviceTranscriptWithoutAudio(QString text, CleanupError error)
{
    PipelineStopwatch& sw = m_state.stopwatch;
    if (CleanupRetryPolicy::classify(error) != CleanupFailureKind::accountRefused) {
        m_log.error(QStringLiteral(
            "On-device cleanup failed with no recording to retranscribe — pasting the complete transcript raw"));
        // No history ID is given, as without audio nothing was queued whose ID the entry could
        // share.
        auto keeping = m_recovery->keepUnverifiedTranscriptInHistory(m_state.record,
            { .text = text, .source = m_state.record.bundleID, .historyID = std::nullopt, .pasteRaw = true });
        const std::optional<PasteDeliveryResult> kept = co_await keeping;
        if (m_aborted)
            co_return;
        sw.mark(QStringLiteral("raw_paste_no_audio"));
        if (kept)
            noteDeliveryLatency(*kept);
        m_delivery->logSummary(sw);
        co_return;
    }

    m_log.error(QStringLiteral("On-device cleanup refused for this account (%1) — nothing pasted"),
        CleanupRetryPolicy::logCode(error));
    // The transcript exists nowhere else: History keeps it, unprocessed and unpasted.
    const QString trimmed = text.trimmed();
    // A blank transcript is not filed; the refusal is still reported below.
    if (!trimmed.isEmpty()) {
        auto adding = m_delivery->addDictationToHistory(
            m_state.record, { .text = trimmed, .attributionBundleID = m_state.record.bundleID });
        const bool added = co_await adding;
        if (m_aborted)
            co_return;
        if (!added)
            m_log.error(QStringLiteral("Complete transcription could not be persisted to private history"));
    }
    // The prompt appears only when the error carries a backend failure that has one; otherwise the
    // indicator is left as it is, and the sound and the log still mark the refusal.
    if (const BackendFailure* failure = error.backendFailure()) {
        if (const auto prompt = BackendFailureNotice::accountPrompt(*failure))
            m_c.indicator->show(*prompt);
    }
    m_c.sounds->play(SoundFeedback::Cue::error);
    sw.mark(QStringLiteral("account_refused"));
    m_delivery->logSummary(sw);
}

} // namespace quorvik

/*
 * Delivers texts that already exist, live finals and on-device transcripts, without transcribing
 * the audio again. The methods ending in Into return the outcome together with what History did,
 * and the public wrappers pass on the outcome alone. deliverCompleteProviderFinal ties them
 * together: the verified final first, then up to two passes through the on-device path, then the
 * raw text with the audio queued. A delivered outcome means the capture is finished, with its
 * summary logged unless the object went away, so no fallback may follow it; a failed clean-up or a
 * refused live final leaves the next step to the caller.
 */
#include "Pipeline/CaptureRoads.h"

#include "Live/LiveFinalBudget.h"
#include "Pipeline/BackendFailureNotice.h"
#include "Pipeline/PipelineMessages.h"
#include "Transcription/CleanupCallTrace.h"
#include "Transcription/CleanupResponseValidation.h"
#include "Transcription/FillerWordRemover.h"
#include "Utilities/TextUnits.h"

#include <QPointer>

namespace quorvik {

namespace {

using namespace pipelineMessages;

// Written on the queued copy as its failure. keepRawBatchTranscript records the same wording from
// its own literal.
const QString cleanupFailedValidation = QStringLiteral("AI reframe failed validation");

} // namespace

// For deliveries whose latency status is not needed afterwards; deliverLiveStreamedInto calls
// noteDelivery itself because it logs the status.
void CaptureRoads::noteDeliveryLatency(CaptureRun& run, const PasteDeliveryResult& result)
{
    [[maybe_unused]] const auto noted = run.stopwatch.noteDelivery(
        result.eventPosted, result.eventPostedAt, 1500, LiveFinalBudget::pasteDeadlineMilliseconds(run.durationMs));
}

// Logs the summary, so the caller must not. It leaves History and the queued copy alone; a caller
// holding a queued copy still has to settle it.
void CaptureRoads::endWithoutSpeech(CaptureRun& run, const QString& mark)
{
    m_delivery.reportQuality(run, AdminTranscriptionQualityCategory::noSpeech, QStringLiteral("empty_transcript"),
        run.durationMs, run.engine);
    m_c.indicator->show(IndicatorState::notice(noTranscriptionReceived));
    m_c.sounds->play(SoundFeedback::Cue::cancelled);
    run.stopwatch.mark(mark);
    m_delivery.logSummary(run);
}

// --- live finals ---

QCoro::Task<bool> CaptureRoads::deliverLiveStreamed(CaptureRun& run, QString text, bool aiProcessed)
{
    // True means the final was taken on, even if no paste event was posted. The History outcome is
    // dropped here, so code that must settle a queued copy calls deliverLiveStreamedInto instead.
    auto delivering = deliverLiveStreamedInto(run, std::move(text), aiProcessed);
    const std::optional<PasteDeliveryResult> delivered = co_await delivering;
    co_return delivered.has_value();
}

// Gives none only before anything is shown or pasted, so another road can start from a clean
// state. Those refusals mark the stopwatch but log no summary, which is left to the road that ends
// the capture.
QCoro::Task<std::optional<CaptureRoads::PasteDeliveryResult>> CaptureRoads::deliverLiveStreamedInto(
    CaptureRun& run, QString text, bool aiProcessed)
{
    PipelineStopwatch& sw = run.stopwatch;
    // Both must hold. A final marked aiProcessed is still refused when the run asked for no
    // clean-up; deliverCompleteProviderFinal then passes it to deliverOnDeviceInto, which pastes
    // it without a clean-up call.
    if (!run.policy.cleanupRequested || !aiProcessed) {
        m_log.error(QStringLiteral("Rejected live final without strict verified AI completion"));
        sw.mark(QStringLiteral("live_ai_proof_missing"));
        co_return std::nullopt;
    }
    const QString trimmed = text.trimmed();
    sw.mark(QStringLiteral("live_final"));
    // What follows depends on the caller: deliverCompleteProviderFinal goes on to
    // deliverOnDeviceInto, which ends an empty text with the no-speech notice.
    if (trimmed.isEmpty()) {
        m_log.info(QStringLiteral("Verified live final contained no speech — falling through to batch STT"));
        sw.mark(QStringLiteral("empty_live_final"));
        co_return std::nullopt;
    }
    const QPointer<CaptureRoads> self(this);
    auto delivering = m_delivery.finalizeDelivery(run,
        { .text = trimmed,
            .attributionBundleID = run.bundleID,
            .aiProcessed = true,
            .quality = CaptureDelivery::DeliveryQualityReport::completed(true),
            .historyEntryID = run.pendingID });
    const PasteDeliveryResult result = co_await delivering;
    // The result is still returned, so that the caller does not take a delivery already made for a
    // refusal.
    if (!self)
        co_return result;
    sw.markPaste(QStringLiteral("paste_final"), result.probeFinishedAt, result.eventPostedAt);
    const auto delivery = sw.noteDelivery(
        result.eventPosted, result.eventPostedAt, 1500, LiveFinalBudget::pasteDeadlineMilliseconds(run.durationMs));
    m_log.info(QStringLiteral("⏱ verified AI final delivery (%1 chars, stop_to_post_ms=%2, paste=%3, latency=%4)"),
        qint64(TextUnits::graphemeCount(trimmed)), qint64(delivery.stopToPostMs),
        result.eventPosted ? QStringLiteral("posted") : QStringLiteral("not-posted"),
        PasteLatencyStatuses::text(delivery.status));
    m_delivery.logSummary(sw);
    co_return result;
}

// --- on-device texts and their clean-up ---

QCoro::Task<CaptureRoads::TextCleanupDelivery> CaptureRoads::deliverOnDevice(CaptureRun& run, QString text)
{
    // Only the outcome is passed on. It reads as delivered also when the text held no speech and
    // nothing was pasted.
    auto delivering = deliverOnDeviceInto(run, std::move(text));
    FinalDelivery delivered = co_await delivering;
    co_return delivered.outcome;
}

// Takes the request ready-made, so the speech check and filler removal of deliverOnDevice are not
// applied; those belong to the caller.
QCoro::Task<CaptureRoads::TextCleanupDelivery> CaptureRoads::cleanupAndDeliver(
    CaptureRun& run, CleanupRequest request, QString stage)
{
    auto delivering = cleanupAndDeliverInto(run, std::move(request), std::move(stage));
    FinalDelivery delivered = co_await delivering;
    co_return delivered.outcome;
}

// A delivered outcome with no History value means the capture ended without a text being filed. A
// failure can come only from the clean-up call, so a run without clean-up finishes here in one
// pass.
QCoro::Task<CaptureRoads::FinalDelivery> CaptureRoads::deliverOnDeviceInto(CaptureRun& run, QString text)
{
    const DictationProcessingPolicy& processingPolicy = run.policy;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        endWithoutSpeech(run, QStringLiteral("empty_on_device"));
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };
    }
    // Filler removal happens before the clean-up decision, so the text pasted directly and the
    // text sent for clean-up are both already stripped.
    const QString prepared = processingPolicy.fillerWordsEnabled
        ? FillerWordRemover::remove(trimmed, processingPolicy.fillerWords)
        : trimmed;
    // Checked a second time because removal can empty a text that had words: if "um" is configured
    // and is all that was said, nothing is left to paste.
    if (prepared.isEmpty()) {
        m_log.info(QStringLiteral("On-device transcript contained only configured filler words"));
        endWithoutSpeech(run, QStringLiteral("filler_only_on_device"));
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };
    }
    run.stopwatch.mark(QStringLiteral("transcript_prep"));
    m_log.info(QStringLiteral("On-device transcript ready (%1 chars) via %2"),
        qint64(TextUnits::graphemeCount(prepared)), run.engine);

    if (!processingPolicy.cleanupRequested) {
        auto delivering = deliverFinal(run,
            { .text = prepared,
                .attributionBundleID = run.bundleID,
                .aiProcessed = false,
                .quality = CaptureDelivery::DeliveryQualityReport::completed(false),
                .historyEntryID = run.pendingID },
            QStringLiteral("paste"));
        FinalDelivery delivered = co_await delivering;
        co_return delivered;
    }

    CleanupRequest request(prepared, run.bundleID, run.durationMs, processingPolicy.fillerWordsEnabled,
        processingPolicy.fillerWords, processingPolicy.vocabulary, run.recordingID, run.engine);
    auto cleaning = cleanupAndDeliverInto(run, std::move(request), QStringLiteral("cleanup"));
    FinalDelivery delivered = co_await cleaning;
    co_return delivered;
}

// Reports delivered even when no paste event was posted, because finalizeDelivery has run and a
// fallback would handle the text twice. Logs the summary, so callers must not.
QCoro::Task<CaptureRoads::FinalDelivery> CaptureRoads::deliverFinal(
    CaptureRun& run, CaptureDelivery::Delivery delivery, QString pasteMark)
{
    const QPointer<CaptureRoads> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    auto delivering = m_delivery.finalizeDelivery(run, std::move(delivery));
    const PasteDeliveryResult result = co_await delivering;
    if (!self)
        co_return FinalDelivery { TextCleanupDelivery::delivered(), result.historyPersisted };
    sw.markPaste(pasteMark, result.probeFinishedAt, result.eventPostedAt);
    noteDeliveryLatency(run, result);
    m_delivery.logSummary(sw);
    co_return FinalDelivery { TextCleanupDelivery::delivered(), result.historyPersisted };
}

// Keeps `request` by value through the call: the answer is validated against it, and on failure it
// is handed back so the caller can build a fallback from it.
QCoro::Task<CaptureRoads::FinalDelivery> CaptureRoads::cleanupAndDeliverInto(
    CaptureRun& run, CleanupRequest request, QString stage)
{
    const QPointer<CaptureRoads> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::processing));
    // Taken before the call, so the elapsed time handed back with a failure covers the whole
    // attempt.
    const ContinuousInstant started = m_delivery.now();
    auto cleaning = m_c.cleanupFormatter->cleanup(request, HttpCancellation {});
    const tl::expected<CleanupResponse, CleanupError> answer = co_await cleaning;
    // Nothing was delivered, but the delivered outcome stops the caller from starting a fallback
    // for an object that is gone.
    if (!self)
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };

    // Exactly one of the two is set after this block, and the code below relies on it when it
    // dereferences `verified`.
    std::optional<CleanupError> failure;
    std::optional<QString> verified;
    if (!answer) {
        failure = answer.error();
    } else {
        const CleanupResponse& response = *answer;
        // Only an answer that arrived gets this mark. With stage "cleanup", an answer that fails
        // validation leaves both "cleanup" and "cleanup_error", while a failed call leaves just
        // "cleanup_error".
        sw.mark(stage);
        sw.noteCleanup(response.callTrace, stage);
        run.noteRetention(response.retainRecording, response.recordingUploadUrl, response.recordingObjectKey);
        // Two gates: the response has to be accepted for this request, and its text has to pass
        // validation. Failing either is turned into an incomplete-output error, so callers handle
        // it like a failed call.
        if (CleanupResponseValidation::accepts(response, request))
            verified = CleanupResponseValidation::validatedGeneratedText(response.text, request);
        if (!verified)
            failure = CleanupError::incompleteOutput();
    }

    if (failure) {
        const auto elapsed = m_delivery.now() - started;
        const QString code = CleanupRetryPolicy::logCode(*failure);
        m_log.error(QStringLiteral("Text-only cloud reframe unavailable (rid=%1, stage=%2, error=%3, attempt_ms=%4)"),
            CleanupCallTrace::shortID(request.clientRecordingId()), stage, code,
            qint64(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        sw.mark(stage + QStringLiteral("_error"));
        sw.set(stage + QStringLiteral("_error"), code);
        // The request is moved out last, after the log line above has read its recording id.
        co_return FinalDelivery { TextCleanupDelivery::cleanupFailed(std::move(request), *failure,
                                      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)),
            std::nullopt };
    }
    // A verified but empty text is an answer, not a failure: the capture ends as no speech, and no
    // retry or raw paste follows.
    if (verified->isEmpty()) {
        endWithoutSpeech(run, QStringLiteral("empty_cleaned"));
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };
    }
    auto delivering = deliverFinal(run,
        { .text = *verified,
            .attributionBundleID = run.bundleID,
            .aiProcessed = true,
            .quality = CaptureDelivery::DeliveryQualityReport::completed(run.policy.cleanupRequested),
            .historyEntryID = run.pendingID },
        QStringLiteral("paste_cleaned"));
    FinalDelivery delivered = co_await delivering;
    co_return delivered;
}

// --- provider finals ---

QCoro::Task<> CaptureRoads::settleDeliveredFinal(std::optional<QUuid> pendingID, std::optional<bool> historyPersisted)
{
    // Without a queued copy or a queue there is nothing to settle, whatever History did.
    if (!pendingID || !m_c.pending)
        co_return;
    const QPointer<CaptureRoads> self(this);
    // The queued copy is the only one left until History holds the delivered text.
    if (historyPersisted == false) {
        auto recording = m_c.pending->recordFailure(*pendingID, historyNotSaved);
        co_await recording;
        co_return;
    }
    auto removing = m_c.pending->remove(*pendingID);
    const bool removed = co_await removing;
    if (!self || removed)
        co_return;
    m_log.error(QStringLiteral("Delivered late live final could not drop its pending retry item"));
    // Still queued: the delivered text goes on the item, so that a retry files it again
    // from there and never pastes it a second time.
    std::optional<ClipboardEntry> delivered;
    // The deliveries pass run.pendingID as the History entry id, so the entry just written is
    // found under the queued copy's own id.
    for (const ClipboardEntry& entry : m_c.history->entries())
        if (entry.id == *pendingID)
            delivered = entry;
    // If History has no such entry, the accepted text is skipped and the item only gets the
    // failure below.
    if (delivered) {
        auto storing = m_c.pending->recordAccepted(*pendingID, delivered->text, delivered->aiProcessed);
        co_await storing;
        if (!self)
            co_return;
    }
    auto recording = m_c.pending->recordFailure(*pendingID, retainedAudioNotRemoved);
    co_await recording;
}

// `text` is copied into each try, because every pass starts again from the provider's original
// words; it is moved only into the last step.
QCoro::Task<> CaptureRoads::deliverCompleteProviderFinal(CaptureRun& run, QString text, bool aiProcessed)
{
    const QPointer<CaptureRoads> self(this);
    // Read before the first await and used for settling throughout, so the copy settled is the one
    // the run had on entry.
    const std::optional<QUuid> pendingID = run.pendingID;
    auto live = deliverLiveStreamedInto(run, text, aiProcessed);
    const std::optional<PasteDeliveryResult> liveResult = co_await live;
    if (!self)
        co_return;
    if (liveResult) {
        auto settling = settleDeliveredFinal(pendingID, liveResult->historyPersisted);
        co_await settling;
        co_return;
    }

    m_log.error(QStringLiteral(
        "⏱ provider-final transcript lacks verified AI — text-only cleanup on the final text (no re-upload)"));
    // Two passes at most, 0 and 1. The second is reached only after a failed clean-up, since a
    // plain paste, a verified text and an ending without speech all count as delivered. The error
    // of a failed pass is not looked at here, so each kind gets the same second try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1)
            m_log.error(QStringLiteral("⏱ provider-final AI cleanup did not verify — retrying the text reframe once"));
        auto delivering = deliverOnDeviceInto(run, text);
        const FinalDelivery delivered = co_await delivering;
        if (!self)
            co_return;
        if (delivered.outcome.isDelivered()) {
            auto settling = settleDeliveredFinal(pendingID, delivered.historyPersisted);
            co_await settling;
            co_return;
        }
    }
    auto keeping = keepUnverifiedProviderFinal(run, std::move(text));
    co_await keeping;
}

// Three steps in order: make sure the audio is queued, write the failure on the queued copy, then
// keep and paste the raw text. A problem with the queue does not hold back the text.
QCoro::Task<> CaptureRoads::keepUnverifiedProviderFinal(CaptureRun& run, QString text)
{
    const QPointer<CaptureRoads> self(this);
    std::optional<QUuid> savedID = run.pendingID;
    // Saves only when the run has no queued copy yet, so the recording is not queued twice. The
    // new id stays in savedID; run.pendingID is not changed.
    if (!savedID && run.audio && !run.audio->isEmpty() && m_c.pending) {
        auto saving
            = m_c.pending->save(*run.audio, run.audioFormat, run.durationMs, run.bundleID, run.policy, run.recordingID);
        const auto saved = co_await saving;
        if (!self)
            co_return;
        // After a failed save savedID stays empty, so the raw text is still kept and pasted below,
        // with pendingSaved false.
        if (saved)
            savedID = saved->id;
        else
            m_log.error(QStringLiteral("Pending save failed: %1"), saved.error().description());
    }
    if (savedID && m_c.pending) {
        auto recording = m_c.pending->recordFailure(*savedID, cleanupFailedValidation);
        co_await recording;
        if (!self)
            co_return;
    }
    auto keeping = m_recovery.keepUnverifiedTranscriptInHistory(run,
        { .text = text,
            .source = run.bundleID,
            .historyID = savedID,
            .pendingSaved = savedID.has_value(),
            .pasteRaw = true });
    const std::optional<PasteDeliveryResult> kept = co_await keeping;
    if (!self)
        co_return;
    run.stopwatch.mark(QStringLiteral("raw_paste_after_cleanup_error"));
    if (kept)
        noteDeliveryLatency(run, *kept);
    m_delivery.logSummary(run);
}

QCoro::Task<> CaptureRoads::keepOnDeviceTranscriptWithoutAudio(CaptureRun& run, QString text, CleanupError error)
{
    const QPointer<CaptureRoads> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    // Decides whether the raw text is pasted. Any failure other than an account refusal pastes it;
    // a refusal only files the text in History and prompts the user.
    if (CleanupRetryPolicy::classify(error) != CleanupFailureKind::accountRefused) {
        m_log.error(QStringLiteral(
            "On-device cleanup failed with no recording to retranscribe — pasting the complete transcript raw"));
        // No audio was queued, so there is no id to share and the History entry is not tied to a
        // queued copy.
        auto keeping = m_recovery.keepUnverifiedTranscriptInHistory(
            run, { .text = text, .source = run.bundleID, .historyID = std::nullopt, .pasteRaw = true });
        const std::optional<PasteDeliveryResult> kept = co_await keeping;
        if (!self)
            co_return;
        sw.mark(QStringLiteral("raw_paste_no_audio"));
        if (kept)
            noteDeliveryLatency(run, *kept);
        m_delivery.logSummary(sw);
        co_return;
    }

    m_log.error(QStringLiteral("On-device cleanup refused for this account (%1) — nothing pasted"),
        CleanupRetryPolicy::logCode(error));
    // The transcript exists nowhere else: History keeps it, unprocessed and unpasted.
    const QString trimmed = text.trimmed();
    // A blank text adds no History row, but the refusal is still shown and logged below.
    if (!trimmed.isEmpty()) {
        auto adding = m_delivery.addDictationToHistory(run, { .text = trimmed, .attributionBundleID = run.bundleID });
        const bool added = co_await adding;
        if (!self)
            co_return;
        if (!added)
            m_log.error(QStringLiteral("Complete transcription could not be persisted to private history"));
    }
    // The prompt needs both a backend failure in the error and an account prompt for it. Without
    // either the indicator is left as it was, and the error cue is still played.
    if (const BackendFailure* failure = error.backendFailure()) {
        if (const auto prompt = BackendFailureNotice::accountPrompt(*failure))
            m_c.indicator->show(*prompt);
    }
    m_c.sounds->play(SoundFeedback::Cue::error);
    sw.mark(QStringLiteral("account_refused"));
    m_delivery.logSummary(sw);
}

} // namespace quorvik

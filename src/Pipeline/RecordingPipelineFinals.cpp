/*
 * Brings the finished text of a dictation to the user, with or without clean-up, and then settles
 * the recording queued for retry. deliverCompleteProviderFinal tries the live-streamed delivery
 * first, then clean-up of the text, and at last keeps the text raw. deliverOnDeviceInto prepares
 * the text and passes it to cleanupAndDeliverInto if the policy asks for clean-up. Their
 * FinalDelivery pairs the outcome with whether history stored the text, which decides in
 * settleDeliveredFinal if the queued copy may go. The CaptureRun is passed by reference through
 * these coroutines, so it has to outlive them.
 */
#include "Pipeline/RecordingPipeline.h"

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

const QString cleanupFailedValidation = QStringLiteral("AI reframe failed validation");

} // namespace

// The paste deadline is worked out from run.durationMs, so the duration has to be set by the time
// this is called.
void RecordingPipeline::noteDeliveryLatency(CaptureRun& run, const PasteDeliveryResult& result)
{
    [[maybe_unused]] const auto noted = run.stopwatch.noteDelivery(
        result.eventPosted, result.eventPostedAt, 1500, LiveFinalBudget::pasteDeadlineMilliseconds(run.durationMs));
}

// For callers that need only the outcome: the history flag is dropped here, so a caller that must
// settle a queued item has to use deliverOnDeviceInto.
QCoro::Task<RecordingPipeline::TextCleanupDelivery> RecordingPipeline::deliverOnDevice(CaptureRun& run, QString text)
{
    auto delivering = deliverOnDeviceInto(run, std::move(text));
    FinalDelivery delivered = co_await delivering;
    co_return delivered.outcome;
}

QCoro::Task<RecordingPipeline::TextCleanupDelivery> RecordingPipeline::cleanupAndDeliver(
    CaptureRun& run, CleanupRequest request, QString stage)
{
    auto delivering = cleanupAndDeliverInto(run, std::move(request), std::move(stage));
    FinalDelivery delivered = co_await delivering;
    co_return delivered.outcome;
}

// Delivered means that no further attempt is needed, not that something was pasted: a text with
// nothing in it also returns delivered, with no history flag. Only a failed clean-up comes back as
// not delivered.
QCoro::Task<RecordingPipeline::FinalDelivery> RecordingPipeline::deliverOnDeviceInto(CaptureRun& run, QString text)
{
    PipelineStopwatch& sw = run.stopwatch;
    const DictationProcessingPolicy& processingPolicy = run.policy;
    const QString trimmed = text.trimmed();
    // Shared by the two empty cases, which differ only in the stopwatch mark: one for a blank
    // transcript, one for a transcript that held nothing but filler words.
    const auto nothingSaid = [&](const QString& mark) {
        reportQuality(run, AdminTranscriptionQualityCategory::noSpeech, QStringLiteral("empty_transcript"),
            run.durationMs, run.engine);
        m_c.indicator->show(IndicatorState::notice(noTranscriptionReceived));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
        sw.mark(mark);
        logSummary(sw);
    };
    if (trimmed.isEmpty()) {
        nothingSaid(QStringLiteral("empty_on_device"));
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };
    }
    // Removal can use up the whole text: if "um" is a configured filler word and the transcript is
    // just "um", nothing is left. That is why emptiness is tested a second time below.
    const QString prepared = processingPolicy.fillerWordsEnabled
        ? FillerWordRemover::remove(trimmed, processingPolicy.fillerWords)
        : trimmed;
    if (prepared.isEmpty()) {
        m_log.info(QStringLiteral("On-device transcript contained only configured filler words"));
        nothingSaid(QStringLiteral("filler_only_on_device"));
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };
    }
    sw.mark(QStringLiteral("transcript_prep"));
    m_log.info(QStringLiteral("On-device transcript ready (%1 chars) via %2"),
        qint64(TextUnits::graphemeCount(prepared)), run.engine);

    // Without a clean-up request the prepared text is delivered as it is and marked as not
    // AI-processed.
    if (!processingPolicy.cleanupRequested) {
        const QPointer<RecordingPipeline> self(this);
        auto delivering = finalizeDelivery(run,
            { .text = prepared,
                .attributionBundleID = run.bundleID,
                .aiProcessed = false,
                .quality = DeliveryQualityReport::completed(false),
                .historyEntryID = run.pendingID });
        const PasteDeliveryResult result = co_await delivering;
        // With the pipeline gone, only the local result is read; the run and its stopwatch are
        // left alone.
        if (!self)
            co_return FinalDelivery { TextCleanupDelivery::delivered(), result.historyPersisted };
        sw.mark(QStringLiteral("paste_probe"), result.probeFinishedAt);
        sw.mark(QStringLiteral("paste"));
        noteDeliveryLatency(run, result);
        logSummary(sw);
        co_return FinalDelivery { TextCleanupDelivery::delivered(), result.historyPersisted };
    }

    CleanupRequest request(prepared, run.bundleID, run.durationMs, processingPolicy.fillerWordsEnabled,
        processingPolicy.fillerWords, processingPolicy.vocabulary, run.recordingID, run.engine);
    auto cleaning = cleanupAndDeliverInto(run, std::move(request), QStringLiteral("cleanup"));
    FinalDelivery delivered = co_await cleaning;
    co_return delivered;
}

// Makes a single clean-up attempt. On failure nothing is pasted and no error is shown; the
// request, the error and the time spent go back to the caller, which decides between a retry and a
// fallback.
QCoro::Task<RecordingPipeline::FinalDelivery> RecordingPipeline::cleanupAndDeliverInto(
    CaptureRun& run, CleanupRequest request, QString stage)
{
    const QPointer<RecordingPipeline> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::processing));
    const ContinuousInstant started = now();
    auto cleaning = m_c.cleanupFormatter->cleanup(request, HttpCancellation {});
    const tl::expected<CleanupResponse, CleanupError> answer = co_await cleaning;
    if (!self)
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };

    std::optional<CleanupError> failure;
    std::optional<QString> verified;
    if (!answer) {
        failure = answer.error();
    } else {
        const CleanupResponse& response = *answer;
        // The stage names the marks: "cleanup" is set as soon as a response arrives, and
        // "cleanup_error" is added if the attempt fails. A response that is rejected by validation
        // therefore leaves both.
        sw.mark(stage);
        sw.noteCleanup(response.callTrace, stage);
        // Noted before validation, so the retention details are kept even if the text is rejected.
        run.noteRetention(response.retainRecording, response.recordingUploadUrl, response.recordingObjectKey);
        // A response that is not accepted leaves verified without a value and becomes an
        // incomplete-output failure. A verified but empty string is different: it is no failure
        // and is handled below as nothing said.
        if (CleanupResponseValidation::accepts(response, request))
            verified = CleanupResponseValidation::validatedGeneratedText(response.text, request);
        if (!verified)
            failure = CleanupError::incompleteOutput();
    }

    if (failure) {
        const auto elapsed = now() - started;
        const QString code = CleanupRetryPolicy::logCode(*failure);
        m_log.error(QStringLiteral("Text-only cloud reframe unavailable (rid=%1, stage=%2, error=%3, attempt_ms=%4)"),
            CleanupCallTrace::shortID(request.clientRecordingId()), stage, code,
            qint64(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        sw.mark(stage + QStringLiteral("_error"));
        sw.set(stage + QStringLiteral("_error"), code);
        // The request is moved into the result, so the log line that reads its recording ID has to
        // come before this.
        co_return FinalDelivery { TextCleanupDelivery::cleanupFailed(std::move(request), *failure,
                                      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)),
            std::nullopt };
    }

    if (verified->isEmpty()) {
        reportQuality(run, AdminTranscriptionQualityCategory::noSpeech, QStringLiteral("empty_transcript"),
            run.durationMs, run.engine);
        m_c.indicator->show(IndicatorState::notice(noTranscriptionReceived));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
        sw.mark(QStringLiteral("empty_cleaned"));
        logSummary(sw);
        co_return FinalDelivery { TextCleanupDelivery::delivered(), std::nullopt };
    }
    // The entry is filed under the pending ID, which is how settleDeliveredFinal finds it again
    // later.
    auto delivering = finalizeDelivery(run,
        { .text = *verified,
            .attributionBundleID = run.bundleID,
            .aiProcessed = true,
            .quality = DeliveryQualityReport::completed(run.policy.cleanupRequested),
            .historyEntryID = run.pendingID });
    const PasteDeliveryResult result = co_await delivering;
    if (!self)
        co_return FinalDelivery { TextCleanupDelivery::delivered(), result.historyPersisted };
    sw.mark(QStringLiteral("paste_probe"), result.probeFinishedAt);
    sw.mark(QStringLiteral("paste_cleaned"));
    noteDeliveryLatency(run, result);
    logSummary(sw);
    co_return FinalDelivery { TextCleanupDelivery::delivered(), result.historyPersisted };
}

// The history flag has three states. False keeps the queued item and records why. True removes it,
// and so does an empty flag, because comparing an empty optional with false gives false; that is
// the case where nothing was said and there is no text to lose.
QCoro::Task<> RecordingPipeline::settleDeliveredFinal(
    std::optional<QUuid> pendingID, std::optional<bool> historyPersisted)
{
    if (!pendingID || !m_c.pending)
        co_return;
    const QPointer<RecordingPipeline> self(this);
    // The queued copy is the only one left until History holds the delivered text.
    if (historyPersisted == false) {
        auto recording = m_c.pending->recordFailure(*pendingID, historyNotSaved);
        co_await recording;
        co_return;
    }
    auto removing = m_c.pending->remove(*pendingID);
    const bool removed = co_await removing;
    // Removed means that nothing is left to settle. The rest deals with an item that is still
    // queued although its text was delivered.
    if (!self || removed)
        co_return;
    m_log.error(QStringLiteral("Delivered late live final could not drop its pending retry item"));
    // Still queued: the delivered text goes on the item, so that a retry files it again
    // from there and never pastes it a second time.
    std::optional<ClipboardEntry> delivered;
    // History is searched by the pending ID. The match is copied, so it stays valid during the
    // wait below even if the list changes.
    for (const ClipboardEntry& entry : m_c.history->entries())
        if (entry.id == *pendingID)
            delivered = entry;
    if (delivered) {
        auto storing = m_c.pending->recordAccepted(*pendingID, delivered->text, delivered->aiProcessed);
        co_await storing;
        if (!self)
            co_return;
    }
    // Recorded whether or not a history entry was found, so the item states why it is still
    // queued.
    auto recording = m_c.pending->recordFailure(*pendingID, retainedAudioNotRemoved);
    co_await recording;
}

// Works down a fixed order: live-streamed delivery, up to two rounds of text clean-up, then the
// raw text. The first step that delivers settles the queued item and returns, so the text is not
// delivered twice.
QCoro::Task<> RecordingPipeline::deliverCompleteProviderFinal(CaptureRun& run, QString text, bool aiProcessed)
{
    const QPointer<RecordingPipeline> self(this);
    // Copied before the first wait, because settling the item later should not depend on the run.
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
    // Two attempts at most, numbered 0 and 1, and the second is logged as the retry. The text is
    // passed as a copy, since a later attempt and the raw fallback need it again. A blank text
    // counts as delivered in the first round, so it does not get that far.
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

    // An item already queued is reused. A new one is saved only if there is audio and a queue to
    // hold it; if saving fails, savedID stays empty and the text is still kept below.
    std::optional<QUuid> savedID = pendingID;
    if (!savedID && run.audio && !run.audio->isEmpty() && m_c.pending) {
        auto saving
            = m_c.pending->save(*run.audio, run.audioFormat, run.durationMs, run.bundleID, run.policy, run.recordingID);
        const auto saved = co_await saving;
        if (!self)
            co_return;
        if (saved)
            savedID = saved->id;
        else
            m_log.error(QStringLiteral("Pending save failed: %1"), saved.error().description());
    }
    // Covers both an item queued earlier and one saved just now, so either carries the reason for
    // its failure.
    if (savedID && m_c.pending) {
        auto recording = m_c.pending->recordFailure(*savedID, cleanupFailedValidation);
        co_await recording;
        if (!self)
            co_return;
    }
    // The history entry takes the ID of the queued item, which links the two for a later retry.
    // pendingSaved says whether there is such an item at all.
    auto keeping = keepUnverifiedTranscriptInHistory(run,
        { .text = text,
            .source = run.bundleID,
            .historyID = savedID,
            .pendingSaved = savedID.has_value(),
            .pasteRaw = true });
    const std::optional<PasteDeliveryResult> kept = co_await keeping;
    if (!self)
        co_return;
    run.stopwatch.mark(QStringLiteral("raw_paste_after_cleanup_error"));
    // There is a latency to note only if keeping the text produced a paste result.
    if (kept)
        noteDeliveryLatency(run, *kept);
    logSummary(run);
}

// There is no recording to fall back on, so the text itself must not be lost. It is pasted raw
// after an ordinary failure; if the account was refused, it goes to history only.
QCoro::Task<> RecordingPipeline::keepOnDeviceTranscriptWithoutAudio(CaptureRun& run, QString text, CleanupError error)
{
    const QPointer<RecordingPipeline> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    // No queued item exists for this text, so it is kept without a history ID, unlike the raw
    // fallback in deliverCompleteProviderFinal.
    if (CleanupRetryPolicy::classify(error) != CleanupFailureKind::accountRefused) {
        m_log.error(QStringLiteral(
            "On-device cleanup failed with no recording to retranscribe — pasting the complete transcript raw"));
        auto keeping = keepUnverifiedTranscriptInHistory(
            run, { .text = text, .source = run.bundleID, .historyID = std::nullopt, .pasteRaw = true });
        const std::optional<PasteDeliveryResult> kept = co_await keeping;
        if (!self)
            co_return;
        sw.mark(QStringLiteral("raw_paste_no_audio"));
        if (kept)
            noteDeliveryLatency(run, *kept);
        logSummary(sw);
        co_return;
    }

    m_log.error(QStringLiteral("On-device cleanup refused for this account (%1) — nothing pasted"),
        CleanupRetryPolicy::logCode(error));
    // The transcript exists nowhere else: History keeps it, unprocessed and unpasted.
    const QString trimmed = text.trimmed();
    // A blank transcript gets no history entry, but the refusal is still signalled below.
    if (!trimmed.isEmpty()) {
        auto adding = addDictationToHistory(run, { .text = trimmed, .attributionBundleID = run.bundleID });
        const bool added = co_await adding;
        if (!self)
            co_return;
        if (!added)
            m_log.error(QStringLiteral("Complete transcription could not be persisted to private history"));
    }
    // Not every error carries a backend failure, and not every backend failure has a prompt.
    // Without one the indicator is left as it is, and the error cue alone reports the refusal.
    if (const BackendFailure* failure = error.backendFailure()) {
        if (const auto prompt = BackendFailureNotice::accountPrompt(*failure))
            m_c.indicator->show(*prompt);
    }
    m_c.sounds->play(SoundFeedback::Cue::error);
    sw.mark(QStringLiteral("account_refused"));
    logSummary(sw);
}

} // namespace quorvik

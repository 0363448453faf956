/*
 * Sends one transcription request for a capture, or waits for the one already running, and turns
 * the answer into pasted text, a raw transcript kept and pasted, or a recording held for retry.
 * runSingleShotTranscribe separates errors from answers, takeBatchAnswer picks one of three ends,
 * and the accepted end runs in a fixed order: store on the queued copy, deliver, settle the copy.
 * The run is passed by reference down the chain, so each step is awaited before its caller
 * returns; its pendingID names both the queued copy and the History entry. The coroutines hold a
 * QPointer to the object, since it can be gone once an await returns.
 */
#include "Pipeline/CaptureRoads.h"

#include "Live/LiveFinalBudget.h"
#include "Pipeline/PipelineMessages.h"
#include "Transcription/TranscriptionResponseValidation.h"

#include <QPointer>

namespace quorvik {

namespace {

using namespace pipelineMessages;

// In milliseconds. The delivery methods in CaptureRoadsFinals.cpp write the same 1500 as a
// literal, so changing it only here would measure the two roads against different targets.
constexpr std::int64_t pasteTargetMs = 1500;

// Takes the deadline from the duration the request carried, whereas the finals take it from the
// run. The value noteDelivery returns is dropped on purpose; only the stopwatch needs it here.
void noteBatchDelivery(
    PipelineStopwatch& sw, const CaptureRoads::PasteDeliveryResult& delivered, std::optional<qint64> durationMs)
{
    [[maybe_unused]] const auto noted = sw.noteDelivery(delivered.eventPosted, delivered.eventPostedAt, pasteTargetMs,
        LiveFinalBudget::pasteDeadlineMilliseconds(durationMs));
}

} // namespace

// The caller must keep `run` alive until this task is finished, because it is borrowed across each
// await. `request` is owned by this frame and is also needed after the answer, to check it.
QCoro::Task<> CaptureRoads::runSingleShotTranscribe(
    CaptureRun& run, TranscriptionRequest request, std::optional<TranscriptionTask> inFlight)
{
    const QPointer<CaptureRoads> self(this);
    std::optional<tl::expected<TranscriptionResponse, TranscriptionError>> answer;
    if (inFlight) {
        // The request is not sent a second time, but the running task's answer is still checked
        // against `request`, so the two must describe the same call.
        auto& running = *inFlight;
        answer = co_await running;
    } else {
        auto transcribing = m_c.transcription->transcribe(request);
        answer = co_await transcribing;
    }
    // The order matters: endsOnStoresChange uses members, so the object's existence is tested
    // first. The account test comes before the answer is looked at, so after an account change
    // even an error goes neither to the recovery nor to the account prompt.
    if (!self || endsOnStoresChange(run))
        co_return;

    // Both branches above filled the optional, so `*answer` is the expected and this tests for its
    // error; `**answer` further down is the response itself.
    if (!*answer) {
        const TranscriptionError error = answer->error();
        // The account errors keep the recording queued untouched by the recovery: the
        // user's next step is the account, not the text.
        if (const BackendFailure* failure = error.backendFailure(); failure && failure->refusesAccount()) {
            auto keeping = keepRefusedCapture(run, request, error);
            co_await keeping;
            co_return;
        }
        // Errors without a backend failure, and backend failures that do not refuse the account,
        // end up here.
        auto recovering = m_recovery.recoverFromFailedTranscribe(run, CaptureRecovery::DeliveryFailure(error), request);
        co_await recovering;
        co_return;
    }

    auto taking = takeBatchAnswer(run, std::move(request), **answer);
    co_await taking;
}

// True means the capture has been ended here, with its notice, cue and summary, so the caller has
// to return without showing or logging anything more.
bool CaptureRoads::endsOnStoresChange(CaptureRun& run)
{
    if (!m_delivery.captureStoresChanged())
        return false;
    // Its text and recording are the other account's: the queued copy waits in that
    // account's folder for its next retry.
    m_log.error(QStringLiteral("The account changed while the capture was transcribed — it stays queued in its "
                               "own account, nothing delivered"));
    m_c.indicator->show(IndicatorState::notice(QStringLiteral("Saved for retry")));
    m_c.sounds->play(SoundFeedback::Cue::cancelled);
    run.stopwatch.mark(QStringLiteral("account_changed"));
    m_delivery.logSummary(run);
    return true;
}

QCoro::Task<> CaptureRoads::keepRefusedCapture(
    CaptureRun& run, const TranscriptionRequest& request, TranscriptionError error)
{
    const QPointer<CaptureRoads> self(this);
    // The reason is written on the queued copy before the user is told. A run without a queued
    // copy skips this and still gets the error, the quality report and the summary.
    if (run.pendingID) {
        auto recording = CaptureRecovery::recordPendingFailure(m_c.pending, *run.pendingID, error.description());
        co_await recording;
        if (!self)
            co_return;
    }
    m_delivery.handleTranscriptionError(error, false);
    m_delivery.reportQuality(run, error, request.durationMs);
    run.stopwatch.mark(QStringLiteral("network_error"));
    m_delivery.logSummary(run);
}

// Owns `request` for the methods it calls, which borrow it by reference and are therefore awaited
// before this frame ends. An empty speechText is what leads to the raw or silent ends; a non-empty
// one goes straight to delivery.
QCoro::Task<> CaptureRoads::takeBatchAnswer(
    CaptureRun& run, TranscriptionRequest request, TranscriptionResponse response)
{
    const QPointer<CaptureRoads> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    sw.mark(QStringLiteral("network"));
    if (response.timeToTextMs)
        sw.set(QStringLiteral("transcribe_server_ms"), QString::number(*response.timeToTextMs));
    // Noted before the answer is judged, so the retention details are on the run whichever end
    // follows.
    run.noteRetention(response.retainRecording, response.recordingUploadUrl, response.recordingObjectKey);
    const bool accepted = TranscriptionResponseValidation::accepts(response, request);
    QString speechText;
    // An answer already verified as having no speech or no content is not searched for text;
    // speechText stays empty and the branches below decide.
    if (!response.isVerifiedNoSpeech() && !response.hasVerifiedNoContentMetadata()) {
        auto recovering = m_recovery.recoverableSpeechText({ response, request, run.fallbackSpeechText, accepted });
        speechText = co_await recovering;
        if (!self)
            co_return;
    }
    sw.mark(QStringLiteral("result_check"));

    const bool spokenLength = CaptureRecovery::audioLooksLikeSpokenCapture(request.durationMs, request.audio.size());
    // Tested before the silent case, which would otherwise swallow it. With clean-up on, no speech
    // text, an unaccepted answer and raw " hello ", the trimmed raw is not empty and the words are
    // kept; with raw "  " the next branch takes over.
    if (speechText.isEmpty() && request.cleanupEnabled && !response.raw.trimmed().isEmpty() && !accepted) {
        auto keeping = keepRawBatchTranscript(run, request, response);
        co_await keeping;
        co_return;
    }
    // An empty text of spoken length is kept even when the answer was accepted. Only a short,
    // accepted one passes: spokenLength false and accepted true give false here, and an empty text
    // goes on to be filed as an empty row.
    if (speechText.isEmpty() && (spokenLength || !accepted)) {
        auto keeping = keepSilentBatchCapture(run, request, spokenLength);
        co_await keeping;
        co_return;
    }
    const bool aiProcessed = !speechText.isEmpty() && request.cleanupEnabled;
    auto delivering = deliverAcceptedBatchText(run, request, { speechText, aiProcessed, response.engine });
    co_await delivering;
}

// `spokenLength` changes only the stopwatch mark; the recording is kept in the same way for both.
QCoro::Task<> CaptureRoads::keepSilentBatchCapture(
    CaptureRun& run, const TranscriptionRequest& request, bool spokenLength)
{
    const QPointer<CaptureRoads> self(this);
    m_log.error(QStringLiteral("Batch transcribe returned no usable speech"));
    auto persisting = m_recovery.persistUntranscribedCapture(run,
        { .id = run.pendingID,
            .source = request.appBundleID,
            .emptyTranscript = true,
            .pendingError = QStringLiteral("No usable transcription was returned") });
    co_await persisting;
    if (!self)
        co_return;
    run.stopwatch.mark(spokenLength ? QStringLiteral("empty_spoken_saved") : QStringLiteral("empty_unverified_saved"));
    m_delivery.logSummary(run);
}

QCoro::Task<> CaptureRoads::keepRawBatchTranscript(
    CaptureRun& run, const TranscriptionRequest& request, TranscriptionResponse response)
{
    const QPointer<CaptureRoads> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    const std::optional<QUuid> savedID = run.pendingID;
    // The first reason present is logged: fallbackReason, then integrityFailure, then
    // finishReason, else "unknown". A missing server time is logged as -1.
    m_log.error(QStringLiteral("AI reframe did not produce a validated result; pasting the raw transcript "
                               "(engine=%1, failure=%2, server_ms=%3)"),
        response.engine,
        response.fallbackReason.value_or(
            response.integrityFailure.value_or(response.finishReason.value_or(QStringLiteral("unknown")))),
        qint64(response.timeToTextMs.value_or(-1)));
    // The failure goes on the queued copy before the raw text is pasted, so the copy already
    // carries its reason if the object goes away during the paste.
    if (savedID) {
        auto recording = CaptureRecovery::recordPendingFailure(
            m_c.pending, *savedID, QStringLiteral("AI reframe failed validation"));
        co_await recording;
        if (!self)
            co_return;
    }
    // takeBatchAnswer has checked that the raw text is not blank; it is handed over untrimmed. The
    // queued copy's id doubles as the History id, and pendingSaved says whether such a copy
    // exists.
    auto keeping = m_recovery.keepUnverifiedTranscriptInHistory(run,
        { .text = response.raw,
            .source = request.appBundleID,
            .historyID = savedID,
            .pendingSaved = savedID.has_value(),
            .pasteRaw = true });
    const std::optional<PasteDeliveryResult> delivered = co_await keeping;
    if (!self)
        co_return;
    sw.mark(QStringLiteral("ai_reframe_failed"));
    // Without a delivery result there is no paste time to note, but the summary is logged all the
    // same.
    if (delivered)
        noteBatchDelivery(sw, *delivered, request.durationMs);
    m_delivery.logSummary(sw);
}

// deliver logs no summary, so each way out of this method logs one itself or leaves it to
// settleBatchCopy, except when the object is gone.
QCoro::Task<> CaptureRoads::deliverAcceptedBatchText(
    CaptureRun& run, const TranscriptionRequest& request, AcceptedText accepted)
{
    const QPointer<CaptureRoads> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    const std::optional<QUuid> savedID = run.pendingID;
    // Accept: nothing is pasted before the queued copy holds the accepted text.
    if (savedID && m_c.pending) {
        auto storing = m_c.pending->recordAccepted(*savedID, accepted.text, accepted.aiProcessed);
        const bool stored = co_await storing;
        if (!self)
            co_return;
        // The paste is given up rather than made from a text the queued copy does not hold. The
        // copy is left in the queue.
        if (!stored) {
            m_c.indicator->show(IndicatorState::error(QStringLiteral("Couldn't save the completed result safely")));
            m_c.sounds->play(SoundFeedback::Cue::error);
            sw.mark(QStringLiteral("accepted_result_persistence_error"));
            m_delivery.logSummary(sw);
            co_return;
        }
    }
    sw.mark(QStringLiteral("accepted_result_saved"));
    auto delivering = deliver(run, request, accepted);
    const PasteDeliveryResult delivered = co_await delivering;
    if (!self)
        co_return;
    // With no queued copy there is nothing to remove or mark, whatever History did.
    if (!savedID) {
        m_delivery.logSummary(sw);
        co_return;
    }
    auto settling = settleBatchCopy(run, accepted, delivered);
    co_await settling;
}

// Needs run.pendingID to be set, as it is dereferenced unchecked; the caller comes here only with
// a queued copy. Whether History took the entry decides between removing the copy and keeping it.
QCoro::Task<> CaptureRoads::settleBatchCopy(
    CaptureRun& run, const AcceptedText& accepted, PasteDeliveryResult delivered)
{
    const QPointer<CaptureRoads> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    const QUuid savedID = *run.pendingID;
    if (delivered.historyPersisted) {
        auto removing = m_delivery.removePendingOrRecordFailure(savedID, retainedAudioNotRemoved);
        const bool removed = co_await removing;
        if (!self)
            co_return;
        if (!removed)
            m_log.error(QStringLiteral("Delivered pending recording could not be removed cleanly"));
        sw.mark(QStringLiteral("remove_pending"));
        m_delivery.logSummary(sw);
        co_return;
    }
    // The queued copy stays because History does not hold the result, and it gets the reason
    // written on it.
    auto recording = CaptureRecovery::recordPendingFailure(m_c.pending, savedID, historyNotSaved);
    co_await recording;
    if (!self)
        co_return;
    // A text neither pasted nor in History is shown in the indicator, the one place left where the
    // user can see it. If "Hello" was posted, or the text is empty, the error message is shown
    // instead.
    if (!accepted.text.isEmpty() && !delivered.eventPosted)
        m_c.indicator->show(IndicatorState::result(accepted.text, accepted.aiProcessed));
    else
        m_c.indicator->show(IndicatorState::error(QStringLiteral("Result couldn't be saved to history")));
    m_c.sounds->play(SoundFeedback::Cue::error);
    sw.mark(QStringLiteral("history_persistence_error"));
    m_delivery.logSummary(sw);
}

// Pastes a non-empty text, or files an empty row for an empty one. The result is returned even
// when the object is gone, since the caller makes its own check before using it.
QCoro::Task<CaptureRoads::PasteDeliveryResult> CaptureRoads::deliver(
    CaptureRun& run, const TranscriptionRequest& request, AcceptedText accepted)
{
    const QPointer<CaptureRoads> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    const QString& text = accepted.text;
    const std::optional<QUuid> historyEntryID = run.pendingID;
    if (!text.isEmpty()) {
        auto delivering = m_delivery.finalizeDelivery(run,
            { .text = text,
                .attributionBundleID = request.appBundleID,
                .aiProcessed = accepted.aiProcessed,
                .quality = CaptureDelivery::DeliveryQualityReport::completed(request.cleanupEnabled),
                .historyEntryID = historyEntryID });
        PasteDeliveryResult result = co_await delivering;
        if (!self)
            co_return result;
        sw.markPaste(QStringLiteral("paste"), result.probeFinishedAt, result.eventPostedAt);
        noteBatchDelivery(sw, result, request.durationMs);
        // QString::size counts UTF-16 units, so one thumbs-up emoji counts as 2 here, while the
        // finals log graphemes.
        m_log.info(QStringLiteral("Delivered: %1 chars via %2"), qint64(text.size()), accepted.engine);
        co_return result;
    }
    m_log.info(QStringLiteral("Empty transcription — showing 'no transcription received' to user"));
    m_delivery.reportQuality(run, AdminTranscriptionQualityCategory::noSpeech, QStringLiteral("empty_transcript"),
        request.durationMs, accepted.engine);
    // The row takes the queued copy's id. Once it is written, settleBatchCopy sees
    // historyPersisted as true and removes the copy, just as for a text with words.
    auto adding = m_delivery.addDictationToHistory(
        run, { .text = QString(), .attributionBundleID = request.appBundleID, .historyEntryID = historyEntryID });
    const bool persisted = co_await adding;
    PasteDeliveryResult result;
    result.historyPersisted = persisted;
    if (!self)
        co_return result;
    m_delivery.showNoTranscriptionReceived(run);
    sw.mark(QStringLiteral("empty_result"));
    co_return result;
}

} // namespace quorvik

/*
 * Turns a finished capture into delivered text or, when that fails, into something the user can
 * retry. The batch road runs from runSingleShotTranscribe through takeBatchAnswer to
 * deliverAcceptedBatchText, with side exits to raw-text and recovery methods. A capture can sit in
 * two places, the pending queue and History, under one id; the queued copy is dropped only after
 * History has reported a save. CaptureRun carries the shared state and is passed by reference
 * across awaits, so the caller must keep it alive until the task ends. After an await, the
 * QPointer check must come before members or the run are touched.
 */
#include "Pipeline/RecordingPipeline.h"

#include "Live/LiveFinalBudget.h"
#include "Pipeline/PipelineMessages.h"
#include "Transcription/FillerWordRemover.h"
#include "Transcription/TranscriptionResponseValidation.h"
#include "Transcription/VerifiedTextCleanup.h"

#include <QPointer>

namespace quorvik {

namespace {

using namespace pipelineMessages;

const QString savedToHistory = QStringLiteral("Saved to History");
const QString savedForRetry = QStringLiteral("Saved for retry");
const QString tryDictationAgain = QStringLiteral("Try dictation again");
const QString noUsableTranscription = QStringLiteral("No usable transcription was returned");

// Target handed to the stopwatch with each noted delivery; the deadline beside it is worked out
// from the capture's duration instead of being fixed.
constexpr std::int64_t pasteTargetMs = 1500;

// Expects one of two alternatives. A third one added to DeliveryFailure would make std::get throw
// here, so extend this function along with the variant.
QString describe(const RecordingPipeline::DeliveryFailure& failure)
{
    if (const auto* error = std::get_if<TranscriptionError>(&failure))
        return error->description();
    return std::get<RecordingPipeline::OtherFailure>(failure).description;
}

// Folds a missing, an empty and a whitespace-only text into one empty string, so callers need a
// single isEmpty() test.
QString trimmedOrEmpty(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

// A failure recorded on a queued item also counts one more attempt on it.
QCoro::Task<> recordPendingFailure(PendingTranscribing* pending, QUuid id, QString error)
{
    // Makes a null queue a no-op, which lets callers pass m_c.pending without checking it first.
    if (!pending)
        co_return;
    auto recording = pending->recordFailure(id, std::move(error));
    co_await recording;
}

// The History text of a queued capture is only its live draft: a retry must not take
// it for the complete text.
QCoro::Task<> markDraft(PendingTranscribing* pending, QUuid id)
{
    if (!pending)
        co_return;
    auto marking = pending->markHistoryTextDraft(id);
    co_await marking;
}

// False covers both "there is no queue" and "the queue could not remove it"; callers log the two
// alike.
QCoro::Task<bool> removePending(PendingTranscribing* pending, QUuid id)
{
    if (!pending)
        co_return false;
    auto removing = pending->remove(id);
    const bool removed = co_await removing;
    co_return removed;
}

} // namespace

// Either measure is enough, and an unknown duration counts as 0. A 900 ms capture of 40000 bytes
// passes on size, one of 1000 ms passes whatever its size, and one with no duration and 10000
// bytes does not pass.
bool RecordingPipeline::audioLooksLikeSpokenCapture(std::optional<qint64> durationMs, qint64 audioByteCount)
{
    return durationMs.value_or(0) >= 1000 || audioByteCount >= 32000;
}

// --- recovery ---

QCoro::Task<> RecordingPipeline::recoverFromFailedTranscribe(
    CaptureRun& run, DeliveryFailure error, TranscriptionRequest request)
{
    // Reports the failure first, then picks the road by whether AI cleanup was requested. Without
    // cleanup, text caught during the capture may be delivered as it is; with cleanup, it counts
    // as raw text and is handled as a failed reframe. The error is copied and described up front
    // because the cleanup road takes it over by move.
    const QPointer<RecordingPipeline> self(this);
    const std::optional<TranscriptionError> transcriptionError = std::holds_alternative<TranscriptionError>(error)
        ? std::optional<TranscriptionError>(std::get<TranscriptionError>(error))
        : std::nullopt;
    const QString description = describe(error);
    if (transcriptionError)
        reportQuality(run, *transcriptionError, request.durationMs);
    else
        reportQuality(run, AdminTranscriptionQualityCategory::error, QStringLiteral("api_failure"), request.durationMs);

    if (!request.cleanupEnabled) {
        auto recovering = recoverUncleanedText(run, request, description);
        co_await recovering;
    } else {
        auto recovering = recoverAfterFailedCleanup(run, request, std::move(error));
        co_await recovering;
    }
    if (!self)
        co_return;
    run.stopwatch.mark(QStringLiteral("network_error"));
    logSummary(run);
}

QCoro::Task<> RecordingPipeline::recoverUncleanedText(
    CaptureRun& run, const TranscriptionRequest& request, QString description)
{
    // Uses the best text the run still has, in falling order: fallback text is delivered normally,
    // History-only text is stored but not pasted, and with neither the capture is filed without
    // text. Trimming comes first, so a fallback of only spaces does not block the History-only
    // text.
    const QPointer<RecordingPipeline> self(this);
    const std::optional<QUuid> savedID = run.pendingID;
    const QString fallback = trimmedOrEmpty(run.fallbackSpeechText);
    const QString historyOnly = trimmedOrEmpty(run.historyOnlySpeechText);
    if (!fallback.isEmpty()) {
        auto delivering = finalizeDelivery(
            run, { .text = fallback, .attributionBundleID = request.appBundleID, .historyEntryID = savedID });
        const PasteDeliveryResult delivered = co_await delivering;
        if (!self)
            co_return;
        // The queued copy is dropped only when History has the entry. If the text was delivered
        // but not saved there, the item stays queued with the original error.
        if (savedID && delivered.historyPersisted) {
            auto removing = removePendingOrRecordFailure(*savedID, retainedAudioNotRemoved);
            const bool removed = co_await removing;
            if (!self)
                co_return;
            if (!removed)
                m_log.error(QStringLiteral("Delivered pending recording could not be removed cleanly"));
        } else if (savedID) {
            auto recording = recordPendingFailure(m_c.pending, *savedID, description);
            co_await recording;
            if (!self)
                co_return;
        }
    } else if (!historyOnly.isEmpty()) {
        if (savedID) {
            auto recording = recordPendingFailure(m_c.pending, *savedID, description);
            co_await recording;
            if (!self)
                co_return;
        }
        // The draft mark is set before the text is written to History, so a retry that finds the
        // entry already knows not to take it for the full transcript.
        if (savedID) {
            auto marking = markDraft(m_c.pending, *savedID);
            co_await marking;
            if (!self)
                co_return;
        }
        auto keeping = keepUnverifiedTranscriptInHistory(run,
            { .text = historyOnly,
                .source = request.appBundleID,
                .historyID = savedID,
                .pendingSaved = savedID.has_value() });
        co_await keeping;
        if (!self)
            co_return;
    } else {
        // No text at all: the error description goes along so that it can be recorded on the
        // queued item if that has to stay.
        auto persisting = persistUntranscribedCapture(
            run, { .id = savedID, .source = request.appBundleID, .pendingError = description });
        co_await persisting;
        if (!self)
            co_return;
    }
}

QCoro::Task<> RecordingPipeline::recoverAfterFailedCleanup(
    CaptureRun& run, const TranscriptionRequest& request, DeliveryFailure error)
{
    // Records the failure, files the capture in History and only then decides what the user sees.
    // The queued item is not removed here, so the recording can still be retried after the raw
    // text has been shown or pasted.
    const QPointer<RecordingPipeline> self(this);
    const std::optional<QUuid> savedID = run.pendingID;
    const TranscriptionError* transcriptionError = std::get_if<TranscriptionError>(&error);
    const QString description = describe(error);
    if (savedID) {
        auto recording = recordPendingFailure(m_c.pending, *savedID, description);
        co_await recording;
        if (!self)
            co_return;
    }
    const QString fallback = trimmedOrEmpty(run.fallbackSpeechText);
    // Fallback text wins over History-only text. With an empty fallback and "see you at" as
    // History-only text, that draft is what gets stored, so the queued item is marked; with a
    // fallback present no mark is set.
    const QString text = firstNonEmpty({ run.fallbackSpeechText, run.historyOnlySpeechText }).value_or(QString());
    if (savedID && fallback.isEmpty() && !text.isEmpty()) {
        auto marking = markDraft(m_c.pending, *savedID);
        co_await marking;
        if (!self)
            co_return;
    }
    // Written even without text: the entry then carries the recording for a later retry.
    auto adding = addDictationToHistory(
        run, { .text = text, .attributionBundleID = request.appBundleID, .historyEntryID = savedID });
    const bool persisted = co_await adding;
    if (!self)
        co_return;
    // A TranscriptionError decides for itself whether raw text may be shown; other failures allow
    // it. Fallback text is then pasted, while History-only text appears on the result panel
    // without being pasted. Both need the History save to have succeeded; otherwise a
    // TranscriptionError is shown as the failure it is.
    const bool card = transcriptionError ? transcriptionError->showsRawTranscriptCard() : true;
    if (persisted && !fallback.isEmpty() && card) {
        auto pasting = pasteRawAfterFailedCleanup(
            run, { .text = fallback, .attributionBundleID = request.appBundleID, .historyEntryID = savedID }, false);
        co_await pasting;
        if (!self)
            co_return;
    } else if (persisted && !text.isEmpty() && card) {
        m_c.indicator->show(IndicatorState::result(text, false));
    } else if (transcriptionError) {
        // With no text to offer, the general "no transcription" notice replaces the error, unless
        // the error asks to keep its own message because the user can act on it.
        if (text.isEmpty() && !transcriptionError->keepsActionableFailureMessage()) {
            showNoTranscriptionReceived(run);
        } else {
            handleTranscriptionError(*transcriptionError, false);
        }
    } else {
        m_c.indicator->show(IndicatorState::notice(savedToHistory));
    }
}

// Finds text fit to deliver, or returns an empty string, which callers must read as "nothing
// usable" and not as silence. Without cleanup it tries the delivery text, then the raw transcript,
// then the caller's fallback. With cleanup the fallback is ignored, and raw words come back only
// after a separate text cleanup has verified them. That cleanup is a further awaited step, so even
// a response already in hand may take a while to settle.
QCoro::Task<QString> RecordingPipeline::recoverableSpeechText(TranscriptionResponse response,
    TranscriptionRequest request, std::optional<QString> fallbackSpeechText, std::optional<bool> accepted)
{
    if (!request.cleanupEnabled) {
        const QString delivered = deliveryText(response, request);
        if (!delivered.isEmpty())
            co_return delivered;
        QString raw = response.raw.trimmed();
        // Filler words are removed before the emptiness test: a transcript made up of nothing but
        // fillers moves on to the fallback text.
        if (request.fillerWordsEnabled)
            raw = FillerWordRemover::remove(raw, request.fillerWords);
        if (!raw.isEmpty())
            co_return raw;
        co_return trimmedOrEmpty(fallbackSpeechText);
    }
    // A caller that has already validated the response passes its verdict in, which saves a second
    // check. Acceptance alone is not enough on this road; the response must also carry a verified
    // AI completion, or its raw text goes through cleanup again.
    const bool verified = accepted ? *accepted : TranscriptionResponseValidation::accepts(response, request);
    if (verified && response.hasVerifiedAICompletion())
        co_return deliveryText(response, request);
    const QString raw = response.raw.trimmed();
    if (raw.isEmpty())
        co_return QString();
    CleanupRequest cleanup(raw, request.appBundleID, request.durationMs, request.fillerWordsEnabled,
        request.fillerWords, request.vocabulary, request.clientRecordingId, response.engine);
    const QPointer<RecordingPipeline> self(this);
    auto running = VerifiedTextCleanup::run(std::move(cleanup), *m_c.cleanupFormatter);
    const VerifiedTextCleanupOutcome outcome = co_await running;
    // An empty result is also what a destroyed pipeline yields, so the caller has to test its own
    // pointer before acting on the string.
    if (!self)
        co_return QString();
    switch (outcome.kind) {
    case VerifiedTextCleanupOutcome::Kind::verified:
        m_log.info(QStringLiteral("Recovered failed batch cleanup with a verified text-only cloud reframe"));
        co_return outcome.text;
    case VerifiedTextCleanupOutcome::Kind::rejected:
        m_log.error(
            QStringLiteral("Text-only cloud recovery did not verify; keeping the complete recording for recovery"));
        co_return QString();
    case VerifiedTextCleanupOutcome::Kind::failed:
        m_log.error(QStringLiteral("Text-only cloud recovery failed: %1"), outcome.code);
        co_return QString();
    case VerifiedTextCleanupOutcome::Kind::cancelled:
        co_return QString();
    }
    // Reached only if kind holds something other than the four values handled above.
    co_return QString();
}

// Files a capture that has no text, so that its recording can be transcribed later from History.
// True means the History entry was saved and, for a queued capture, that its recording is there as
// well. On false, a queued capture has the failure recorded on its item and stays in the queue.
QCoro::Task<bool> RecordingPipeline::persistUntranscribedCapture(CaptureRun& run, UntranscribedCapture capture)
{
    const QPointer<RecordingPipeline> self(this);
    const std::optional<QUuid> historyID = capture.id;
    const std::optional<QUuid> pendingID = capture.id;
    const bool emptyTranscript = capture.emptyTranscript;
    const std::optional<QString> pendingError = capture.pendingError;
    auto adding = addDictationToHistory(
        run, { .text = QString(), .attributionBundleID = std::move(capture.source), .historyEntryID = historyID });
    const bool persisted = co_await adding;
    if (!self)
        co_return false;

    if (pendingID) {
        const QString failure = pendingError.value_or(noUsableTranscription);
        // Without a History entry the queue is the remaining place for the capture, so the failure
        // is noted there and the item kept.
        if (!persisted) {
            auto recording = recordPendingFailure(m_c.pending, *pendingID, failure);
            co_await recording;
            if (!self)
                co_return false;
        } else {
            // An empty row without its recording cannot be re-transcribed; the queued
            // copy is then the only one left and stays.
            bool recordingKept = false;
            if (historyID) {
                auto checking = m_c.history->recordingSaved(*historyID);
                recordingKept = co_await checking;
                if (!self)
                    co_return false;
            }
            if (!recordingKept) {
                auto recording = recordPendingFailure(m_c.pending, *pendingID, failure);
                co_await recording;
                if (!self)
                    co_return false;
                m_log.info(QStringLiteral("History holds no recording of the capture; it stays queued for retry"));
                m_c.indicator->show(IndicatorState::notice(savedForRetry));
                co_return false;
            }
            // Safe to drop by now: both the entry and its recording were confirmed just above.
            // Doing this earlier could lose the last copy of the audio.
            auto removing = removePending(m_c.pending, *pendingID);
            const bool removed = co_await removing;
            if (!self)
                co_return false;
            if (!removed)
                m_log.error(QStringLiteral("History-saved capture could not drop its pending sidecar"));
        }
    }

    if (persisted) {
        // Only captures long or large enough to have held speech are reported as an error; a brief
        // tap that yields no text is not. A run without a recording counts as 0 bytes and depends
        // on its duration alone.
        const qint64 bytes = run.recording ? run.recording->size() : 0;
        if (audioLooksLikeSpokenCapture(run.durationMs, bytes))
            reportQuality(
                run, AdminTranscriptionQualityCategory::error, QStringLiteral("empty_transcript"), run.durationMs);
        if (emptyTranscript) {
            showNoTranscriptionReceived(run);
        } else {
            m_c.indicator->show(IndicatorState::notice(savedToHistory));
            m_c.sounds->play(SoundFeedback::Cue::cancelled);
        }
        co_return true;
    }
    if (emptyTranscript)
        showNoTranscriptionReceived(run);
    co_return false;
}

// Stores text that did not pass cleanup and tells the user where it went. A result comes back only
// if a paste was attempted; an empty optional means the text was merely kept, so there is no
// delivery for the caller to time.
QCoro::Task<std::optional<RecordingPipeline::PasteDeliveryResult>> RecordingPipeline::keepUnverifiedTranscriptInHistory(
    CaptureRun& run, UnverifiedText unverified)
{
    const QPointer<RecordingPipeline> self(this);
    const QString trimmed = unverified.text.trimmed();
    const bool pendingSaved = unverified.pendingSaved;
    const Delivery kept {
        .text = trimmed, .attributionBundleID = unverified.source, .historyEntryID = unverified.historyID
    };
    auto adding = addDictationToHistory(run, kept);
    const bool persisted = co_await adding;
    if (!self)
        co_return std::nullopt;
    // Pasting does not depend on the History save: if that failed, the user should still get the
    // words. The indicator is then left to the paste method.
    if (unverified.pasteRaw && !trimmed.isEmpty()) {
        auto pasting = pasteRawAfterFailedCleanup(run, kept, true);
        const PasteDeliveryResult result = co_await pasting;
        co_return result;
    }
    // The notice follows where the capture ended up. If neither History nor the queue has it, a
    // retry is impossible and the user is asked to dictate again.
    if (!persisted)
        m_c.indicator->show(IndicatorState::notice(pendingSaved ? savedForRetry : tryDictationAgain));
    else if (trimmed.isEmpty())
        m_c.indicator->show(IndicatorState::notice(savedToHistory));
    else
        m_c.indicator->show(IndicatorState::result(trimmed, false));
    co_return std::nullopt;
}

// Pastes the uncleaned words and keeps an offer to retry the cleanup. The Delivery is taken by
// value because its parts are still needed after the paste has been awaited.
QCoro::Task<RecordingPipeline::PasteDeliveryResult> RecordingPipeline::pasteRawAfterFailedCleanup(
    CaptureRun& run, Delivery raw, bool reportDelivery)
{
    const QPointer<RecordingPipeline> self(this);
    auto pasting = pasteOrPresentWithTiming(raw.text, false);
    PasteDeliveryResult result = co_await pasting;
    if (!self)
        co_return result;
    // The text is moved out only now, once the paste has finished with it. The offer also records
    // whether the paste event was posted, since later handling may differ when nothing reached the
    // target.
    m_failedCleanupOffer = FailedCleanupOffer { raw.historyEntryID, std::move(raw.text),
        std::move(raw.attributionBundleID), result.eventPosted };
    // Callers that come from recoverFromFailedTranscribe pass false, because that method has
    // already reported the failure and a second report would count it twice.
    if (reportDelivery)
        reportQuality(run, AdminTranscriptionQualityCategory::accuracyIssue,
            result.eventPosted ? QStringLiteral("no_ai_reframe") : QStringLiteral("paste_failed"), run.durationMs);
    // Unpasted, the raw text is only on the result panel; the retry prompt would take
    // its place and the text with it.
    if (result.eventPosted)
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::cleanupFailed));
    co_return result;
}

// Stays silent when the run has a saveFailure, so that this milder notice does not replace what
// the indicator already shows.
void RecordingPipeline::showNoTranscriptionReceived(const CaptureRun& run)
{
    if (run.saveFailure)
        return;
    m_c.indicator->show(IndicatorState::notice(noTranscriptionReceived));
    m_c.sounds->play(SoundFeedback::Cue::cancelled);
}

void RecordingPipeline::holdUnsavedCapture(UnsavedCapture capture, const PendingError& error)
{
    // The size is logged before the capture is moved into the list; afterwards the argument no
    // longer has to hold the audio. What is held here lives in memory alone and is gone when the
    // pipeline is.
    m_log.error(QStringLiteral("A capture the pending queue could not take is held in memory until a retry (%1 bytes)"),
        qint64(capture.audio.size()));
    m_unsavedCaptures.append(std::move(capture));
    const QString text = error.diskFull
        ? QStringLiteral("The disk is full: couldn't save the recording in %1").arg(error.folder)
        : QStringLiteral("Couldn't save the recording in %1: %2").arg(error.folder, error.message);
    m_c.indicator->show(IndicatorState::error(text));
    m_c.sounds->play(SoundFeedback::Cue::error);
}

QCoro::Task<> RecordingPipeline::queueUnsavedCaptures()
{
    // Drains the held captures from the front into the queue of the attached account. It ends when
    // the list is empty, when just other accounts' captures are left, or at the first save that
    // fails.
    if (!m_c.pending)
        co_return;
    const QPointer<RecordingPipeline> self(this);
    while (!m_unsavedCaptures.isEmpty()) {
        // A copy, not a reference: the list is changed below while this capture is still being
        // used.
        const UnsavedCapture held = m_unsavedCaptures.first();
        if (held.stores != attachedStores()) {
            // Another account's: never into this one's queue.
            m_unsavedCaptures.removeFirst();
            m_unsavedCaptures.append(held);
            // Without this check, rotating foreign captures would go on forever. With account A
            // attached and the list [B1, A1], B1 moves to the back, A1 is queued, then B1 is
            // rotated once more, no capture of A is found and the loop ends.
            if (std::none_of(m_unsavedCaptures.cbegin(), m_unsavedCaptures.cend(),
                    [this](const UnsavedCapture& c) { return c.stores == attachedStores(); }))
                co_return;
            continue;
        }
        auto saving = m_c.pending->save(held.audio, held.audioFormat, held.durationMs, held.appBundleID,
            held.processingPolicy, held.clientRecordingId);
        const auto saved = co_await saving;
        if (!self)
            co_return;
        // Stops at the first failure, with the capture still at the front for the next call.
        if (!saved) {
            m_log.error(QStringLiteral("Held capture still can't be queued: %1"), saved.error().description());
            co_return;
        }
        // Removed only after the save succeeded. Captures that arrive during the await are
        // appended at the back, so they do not shift the one at the front.
        m_unsavedCaptures.removeFirst();
        if (held.deliveredText) {
            // Already pasted: the retry only files it.
            auto storing = m_c.pending->recordAccepted(saved->id, *held.deliveredText, held.deliveredAIProcessed);
            co_await storing;
            if (!self)
                co_return;
        }
        m_log.info(QStringLiteral("Held capture queued for retry"));
    }
}

// --- batch road ---

QCoro::Task<> RecordingPipeline::runSingleShotTranscribe(
    CaptureRun& run, TranscriptionRequest request, std::optional<TranscriptionTask> inFlight)
{
    // Gets the transcription answer and sorts it into three: the account has changed, the request
    // failed, or there is a response to judge. Nothing is pasted or stored before the account
    // check, since both the text and the recording belong to the account that made them.
    const QPointer<RecordingPipeline> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    const std::optional<QUuid> savedID = run.pendingID;
    std::optional<tl::expected<TranscriptionResponse, TranscriptionError>> answer;
    // A request that is already running is awaited instead of sending the same audio a second
    // time.
    if (inFlight) {
        auto& running = *inFlight;
        answer = co_await running;
    } else {
        auto transcribing = m_c.transcription->transcribe(request);
        answer = co_await transcribing;
    }
    if (!self)
        co_return;
    // Must come before the answer is looked at, because success and failure alike write to the
    // attached stores.
    if (captureStoresChanged()) {
        // Its text and recording are the other account's: the queued copy waits in that
        // account's folder for its next retry.
        m_log.error(QStringLiteral("The account changed while the capture was transcribed — it stays queued in its "
                                   "own account, nothing delivered"));
        m_c.indicator->show(IndicatorState::notice(savedForRetry));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
        sw.mark(QStringLiteral("account_changed"));
        logSummary(sw);
        co_return;
    }

    // The first star opens the optional, which both branches above have filled; the negation then
    // asks whether the expected inside it holds an error.
    if (!*answer) {
        const TranscriptionError error = answer->error();
        // The account errors keep the recording queued untouched by the recovery: the
        // user's next step is the account, not the text.
        if (const BackendFailure* failure = error.backendFailure(); failure && failure->refusesAccount()) {
            if (savedID) {
                auto recording = recordPendingFailure(m_c.pending, *savedID, error.description());
                co_await recording;
                if (!self)
                    co_return;
            }
            handleTranscriptionError(error, false);
            reportQuality(run, error, request.durationMs);
            sw.mark(QStringLiteral("network_error"));
            logSummary(sw);
            co_return;
        }
        // The rest of the failures may still be rescued with text from the capture itself. That
        // method writes its own summary, so none is logged here.
        auto recovering = recoverFromFailedTranscribe(run, DeliveryFailure(error), request);
        co_await recovering;
        co_return;
    }

    auto taking = takeBatchAnswer(run, std::move(request), **answer);
    co_await taking;
}

QCoro::Task<> RecordingPipeline::takeBatchAnswer(
    CaptureRun& run, TranscriptionRequest request, TranscriptionResponse response)
{
    // Judges a response and picks one of four ways out: deliver usable text, paste the raw
    // transcript after a failed cleanup, file the capture without text, or treat it as a plain
    // empty result. Validation and recovery run first, because the choice needs both the verdict
    // and the text.
    const QPointer<RecordingPipeline> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    const std::optional<QUuid> savedID = run.pendingID;
    sw.mark(QStringLiteral("network"));
    if (response.timeToTextMs)
        sw.set(QStringLiteral("transcribe_server_ms"), QString::number(*response.timeToTextMs));
    // Noted before the branches below, so the retention details are on the run whichever way out
    // is taken.
    run.noteRetention(response.retainRecording, response.recordingUploadUrl, response.recordingObjectKey);
    bool accepted = false;
    QString speechText;
    if (response.isVerifiedNoSpeech()) {
        accepted = TranscriptionResponseValidation::accepts(response, request);
    } else {
        const bool noContent = response.hasVerifiedNoContentMetadata();
        accepted = TranscriptionResponseValidation::accepts(response, request);
        if (!noContent) {
            // Skipped when the response is verified as having no speech or no content, so no
            // cleanup is spent on it. The verdict goes along to avoid validating twice.
            auto recovering = recoverableSpeechText(response, request, run.fallbackSpeechText, accepted);
            speechText = co_await recovering;
            if (!self)
                co_return;
        }
    }
    sw.mark(QStringLiteral("result_check"));

    const bool spokenLength = audioLooksLikeSpokenCapture(request.durationMs, request.audio.size());
    bool aiProcessed = false;
    if (!speechText.isEmpty()) {
        // With cleanup requested, recoverableSpeechText gives back nothing but verified text, so
        // the request flag is enough to tell whether AI processed it.
        aiProcessed = request.cleanupEnabled;
    } else if (request.cleanupEnabled && !response.raw.trimmed().isEmpty() && !accepted) {
        auto keeping = keepRawBatchTranscript(run, request, response);
        co_await keeping;
        co_return;
    } else if (spokenLength || !accepted) {
        // Doubtful silence is kept for a retry. An accepted no-speech answer for 3000 ms of audio
        // ends here because of its length; for 400 ms and 9000 bytes it is believed, and falls
        // through to delivery with an empty text.
        m_log.error(QStringLiteral("Batch transcribe returned no usable speech"));
        auto persisting = persistUntranscribedCapture(run,
            { .id = savedID,
                .source = request.appBundleID,
                .emptyTranscript = true,
                .pendingError = noUsableTranscription });
        co_await persisting;
        if (!self)
            co_return;
        sw.mark(spokenLength ? QStringLiteral("empty_spoken_saved") : QStringLiteral("empty_unverified_saved"));
        logSummary(sw);
        co_return;
    }

    auto delivering = deliverAcceptedBatchText(run, request, { speechText, aiProcessed, response.engine });
    co_await delivering;
}

QCoro::Task<> RecordingPipeline::keepRawBatchTranscript(
    CaptureRun& run, const TranscriptionRequest& request, TranscriptionResponse response)
{
    // The words are real but their cleanup failed validation, so they are pasted raw. The failure
    // goes onto the queued item before the paste, and the item is not removed here, which leaves
    // the recording open to a full retry.
    const QPointer<RecordingPipeline> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    const std::optional<QUuid> savedID = run.pendingID;
    m_log.error(QStringLiteral("AI reframe did not produce a validated result; pasting the raw transcript "
                               "(engine=%1, failure=%2, server_ms=%3)"),
        response.engine,
        response.fallbackReason.value_or(
            response.integrityFailure.value_or(response.finishReason.value_or(QStringLiteral("unknown")))),
        qint64(response.timeToTextMs.value_or(-1)));
    // The logged failure above is the first reason the response gives: fallback, then integrity,
    // then finish reason, with "unknown" if it has none. A server time of -1 means it sent no
    // timing.
    if (savedID) {
        auto recording = recordPendingFailure(m_c.pending, *savedID, QStringLiteral("AI reframe failed validation"));
        co_await recording;
        if (!self)
            co_return;
    }
    auto keeping = keepUnverifiedTranscriptInHistory(run,
        { .text = response.raw,
            .source = request.appBundleID,
            .historyID = savedID,
            .pendingSaved = savedID.has_value(),
            .pasteRaw = true });
    const std::optional<PasteDeliveryResult> delivered = co_await keeping;
    if (!self)
        co_return;
    sw.mark(QStringLiteral("ai_reframe_failed"));
    // Empty when no paste was tried, for instance because the raw text was blank; there is then no
    // delivery to measure.
    if (delivered) {
        [[maybe_unused]] const auto noted = sw.noteDelivery(delivered->eventPosted, delivered->eventPostedAt,
            pasteTargetMs, LiveFinalBudget::pasteDeadlineMilliseconds(request.durationMs));
    }
    logSummary(sw);
}

QCoro::Task<> RecordingPipeline::deliverAcceptedBatchText(
    CaptureRun& run, const TranscriptionRequest& request, AcceptedText accepted)
{
    // Works in a fixed order: accepted text into the queue, then paste and History, then removal
    // of the queued item. An interruption in between leaves a queued copy that already holds the
    // finished text, so it need not be transcribed again.
    const QPointer<RecordingPipeline> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    const std::optional<QUuid> savedID = run.pendingID;
    const QString speechText = accepted.text;
    const bool aiProcessed = accepted.aiProcessed;
    // Accept: nothing is pasted before the queued copy holds the accepted text.
    if (savedID && m_c.pending) {
        auto storing = m_c.pending->recordAccepted(*savedID, speechText, aiProcessed);
        const bool stored = co_await storing;
        if (!self)
            co_return;
        // Stops before pasting. The user gets an error in place of text that the queue could not
        // record as accepted.
        if (!stored) {
            m_c.indicator->show(IndicatorState::error(QStringLiteral("Couldn't save the completed result safely")));
            m_c.sounds->play(SoundFeedback::Cue::error);
            sw.mark(QStringLiteral("accepted_result_persistence_error"));
            logSummary(sw);
            co_return;
        }
    }
    sw.mark(QStringLiteral("accepted_result_saved"));
    auto delivering = deliver(run, request, std::move(accepted));
    const PasteDeliveryResult delivered = co_await delivering;
    if (!self)
        co_return;
    // A capture that was not queued has nothing to clean up, so the remaining steps do not apply.
    if (!savedID) {
        logSummary(sw);
        co_return;
    }
    if (delivered.historyPersisted) {
        auto removing = removePendingOrRecordFailure(*savedID, retainedAudioNotRemoved);
        const bool removed = co_await removing;
        if (!self)
            co_return;
        if (!removed)
            m_log.error(QStringLiteral("Delivered pending recording could not be removed cleanly"));
        sw.mark(QStringLiteral("remove_pending"));
        logSummary(sw);
        co_return;
    }
    // Reached when History did not take the entry. The queued item is kept with this failure, as
    // it still holds the accepted text.
    auto recording = recordPendingFailure(m_c.pending, *savedID, historyNotSaved);
    co_await recording;
    if (!self)
        co_return;
    // Text that was not pasted either is put on the result panel, where the user can still get at
    // it; text that was pasted calls for just the error.
    if (!speechText.isEmpty() && !delivered.eventPosted)
        m_c.indicator->show(IndicatorState::result(speechText, aiProcessed));
    else
        m_c.indicator->show(IndicatorState::error(QStringLiteral("Result couldn't be saved to history")));
    m_c.sounds->play(SoundFeedback::Cue::error);
    sw.mark(QStringLiteral("history_persistence_error"));
    logSummary(sw);
}

QCoro::Task<RecordingPipeline::PasteDeliveryResult> RecordingPipeline::deliver(
    CaptureRun& run, const TranscriptionRequest& request, AcceptedText accepted)
{
    // Pastes and files non-empty text, or files an empty entry and says that nothing was heard.
    // Both roads fill historyPersisted, which the caller relies on to decide whether the queued
    // copy may go.
    const QPointer<RecordingPipeline> self(this);
    PipelineStopwatch& sw = run.stopwatch;
    const QString& text = accepted.text;
    const std::optional<QUuid> historyEntryID = run.pendingID;
    if (!text.isEmpty()) {
        auto delivering = finalizeDelivery(run,
            { .text = text,
                .attributionBundleID = request.appBundleID,
                .aiProcessed = accepted.aiProcessed,
                .quality = DeliveryQualityReport::completed(request.cleanupEnabled),
                .historyEntryID = historyEntryID });
        PasteDeliveryResult result = co_await delivering;
        if (!self)
            co_return result;
        // The probe's own finish time is passed in because it ended inside finalizeDelivery;
        // marking it with the current time would add the paste to it.
        sw.mark(QStringLiteral("paste_probe"), result.probeFinishedAt);
        sw.mark(QStringLiteral("paste"));
        [[maybe_unused]] const auto noted = sw.noteDelivery(result.eventPosted, result.eventPostedAt, pasteTargetMs,
            LiveFinalBudget::pasteDeadlineMilliseconds(request.durationMs));
        m_log.info(QStringLiteral("Delivered: %1 chars via %2"), qint64(text.size()), accepted.engine);
        co_return result;
    }
    m_log.info(QStringLiteral("Empty transcription — showing 'no transcription received' to user"));
    reportQuality(run, AdminTranscriptionQualityCategory::noSpeech, QStringLiteral("empty_transcript"),
        request.durationMs, accepted.engine);
    // The empty entry is written before the notice. Its outcome goes into the result, while
    // eventPosted keeps its default because nothing was pasted.
    auto adding = addDictationToHistory(
        run, { .text = QString(), .attributionBundleID = request.appBundleID, .historyEntryID = historyEntryID });
    const bool persisted = co_await adding;
    PasteDeliveryResult result;
    result.historyPersisted = persisted;
    if (!self)
        co_return result;
    showNoTranscriptionReceived(run);
    sw.mark(QStringLiteral("empty_result"));
    co_return result;
}

} // namespace quorvik

/*
 * Decides what becomes of a capture whose text could not be delivered normally, settling two
 * places that share one id: the History entry and the queued copy. History is written first and
 * the queued copy dropped only afterwards, so a failed write still leaves something to retry. A
 * failed request enters through recoverFromFailedTranscribe, which branches on whether clean-up
 * was asked for. Audio the queue refused takes a separate path: a guard holds it in memory when
 * released, and queueUnsavedCaptures later offers it to the queue again.
 */
#include "Pipeline/CaptureRecovery.h"

#include "Pipeline/PipelineMessages.h"
#include "Utilities/FirstNonEmpty.h"

#include <algorithm>

namespace quorvik {

namespace {

using namespace pipelineMessages;

const QString savedToHistory = QStringLiteral("Saved to History");
const QString savedForRetry = QStringLiteral("Saved for retry");
const QString tryDictationAgain = QStringLiteral("Try dictation again");
const QString noUsableTranscription = QStringLiteral("No usable transcription was returned");

QString describe(const CaptureRecovery::DeliveryFailure& failure)
{
    if (const auto* error = std::get_if<TranscriptionError>(&failure))
        return error->description();
    return std::get<CaptureRecovery::OtherFailure>(failure).description;
}

// Makes an absent text and one of spaces alone the same empty string, so callers can choose their
// branch with isEmpty only.
QString trimmedOrEmpty(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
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

QCoro::Task<bool> removePending(PendingTranscribing* pending, QUuid id)
{
    if (!pending)
        co_return false;
    auto removing = pending->remove(id);
    const bool removed = co_await removing;
    co_return removed;
}

} // namespace

CaptureRecovery::CaptureRecovery(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery)
    : m_c(collaborators)
    , m_delivery(std::move(delivery))
{
}

QCoro::Task<> CaptureRecovery::recordPendingFailure(PendingTranscribing* pending, QUuid id, QString error)
{
    if (!pending)
        co_return;
    auto recording = pending->recordFailure(id, std::move(error));
    co_await recording;
}

// Either measure is enough, and an unknown duration counts as 0. A 1200 ms capture passes with no
// bytes at all, 32000 bytes pass without a duration, while 999 ms with 31999 bytes does not.
bool CaptureRecovery::audioLooksLikeSpokenCapture(std::optional<qint64> durationMs, qint64 audioByteCount)
{
    return durationMs.value_or(0) >= 1000 || audioByteCount >= 32000;
}

// --- recovery ---

QCoro::Task<> CaptureRecovery::recoverFromFailedTranscribe(
    FailedBatch capture, PipelineStopwatch& sw, DeliveryFailure error, TranscriptionRequest request)
{
    // Copied out because error itself is moved into the clean-up recovery further down.
    const std::optional<TranscriptionError> transcriptionError = std::holds_alternative<TranscriptionError>(error)
        ? std::optional<TranscriptionError>(std::get<TranscriptionError>(error))
        : std::nullopt;
    const QString description = describe(error);
    if (transcriptionError)
        m_delivery->reportQuality(capture.record, *transcriptionError, request.durationMs);
    else
        m_delivery->reportQuality(capture.record, AdminTranscriptionQualityCategory::error,
            QStringLiteral("api_failure"), request.durationMs);

    if (!request.cleanupEnabled) {
        // The recoveries take capture and request by reference; both live in this coroutine's
        // frame, so they must be awaited here and not left to run on.
        auto recovering = recoverUncleanedText(capture, request, description);
        co_await recovering;
    } else {
        auto recovering = recoverAfterFailedCleanup(capture, request, std::move(error));
        co_await recovering;
    }
    if (isAborted())
        co_return;
    sw.mark(QStringLiteral("network_error"));
    m_delivery->logSummary(sw);
}

QCoro::Task<> CaptureRecovery::recoverUncleanedText(
    const FailedBatch& capture, const TranscriptionRequest& request, QString description)
{
    const std::optional<QUuid> savedID = capture.pendingID;
    const QString historyOnly = trimmedOrEmpty(capture.historyOnlySpeechText);
    // Three outcomes, tried in order: on-device text is delivered, a live draft is only kept in
    // History, and with neither the recording is kept under an empty entry. With a blank fallback
    // and the draft "so the plan", the second branch runs.
    if (!trimmedOrEmpty(capture.fallbackSpeechText).isEmpty()) {
        auto delivering = deliverFallbackText(capture, request, std::move(description));
        co_await delivering;
    } else if (!historyOnly.isEmpty()) {
        if (savedID) {
            auto recording = recordPendingFailure(m_c.pending, *savedID, description);
            co_await recording;
            if (isAborted())
                co_return;
        }
        if (savedID) {
            auto marking = markDraft(m_c.pending, *savedID);
            co_await marking;
            if (isAborted())
                co_return;
        }
        auto keeping = keepUnverifiedTranscriptInHistory(capture.record,
            { .text = historyOnly,
                .source = request.appBundleID,
                .historyID = savedID,
                .pendingSaved = savedID.has_value() });
        co_await keeping;
    } else {
        // The failure text is handed on instead of recorded here, because only the settling step
        // knows whether the queued copy stays; recording it in both places would count two
        // attempts.
        auto persisting = persistUntranscribedCapture(
            capture.record, { .id = savedID, .source = request.appBundleID, .pendingError = description });
        co_await persisting;
    }
}

QCoro::Task<> CaptureRecovery::deliverFallbackText(
    const FailedBatch& capture, const TranscriptionRequest& request, QString description)
{
    const std::optional<QUuid> savedID = capture.pendingID;
    // The History entry takes the queued copy's id, so the two can be matched when the copy is
    // removed below.
    auto delivering = m_delivery->finalizeDelivery(capture.record,
        { .text = trimmedOrEmpty(capture.fallbackSpeechText),
            .attributionBundleID = request.appBundleID,
            .historyEntryID = savedID });
    const PasteDeliveryResult delivered = co_await delivering;
    if (isAborted() || !savedID)
        co_return;
    // Once History has the text the queued copy is surplus; if History refused it, the copy stays
    // with the failure noted on it and can be retried.
    if (delivered.historyPersisted) {
        auto removing = m_delivery->removePendingOrRecordFailure(*savedID, retainedAudioNotRemoved);
        const bool removed = co_await removing;
        if (!isAborted() && !removed)
            m_log.error(QStringLiteral("Delivered pending recording could not be removed cleanly"));
        co_return;
    }
    auto recording = recordPendingFailure(m_c.pending, *savedID, description);
    co_await recording;
}

QCoro::Task<> CaptureRecovery::recoverAfterFailedCleanup(
    const FailedBatch& capture, const TranscriptionRequest& request, DeliveryFailure error)
{
    const std::optional<QUuid> savedID = capture.pendingID;
    // Points into error, which this coroutine owns by value, so it stays valid across the waits;
    // moving error from here on would break it.
    const TranscriptionError* transcriptionError = std::get_if<TranscriptionError>(&error);
    const QString description = describe(error);
    if (savedID) {
        auto recording = recordPendingFailure(m_c.pending, *savedID, description);
        co_await recording;
        if (isAborted())
            co_return;
    }
    // fallback alone may be pasted, while text is whatever can be kept. With no on-device text and
    // the draft "call me", fallback is empty and text is "call me": it is marked as a draft,
    // written to History and at most shown, not pasted.
    const QString fallback = trimmedOrEmpty(capture.fallbackSpeechText);
    const QString text
        = FirstNonEmpty::text({ capture.fallbackSpeechText, capture.historyOnlySpeechText }).value_or(QString());
    if (savedID && fallback.isEmpty() && !text.isEmpty()) {
        auto marking = markDraft(m_c.pending, *savedID);
        co_await marking;
        if (isAborted())
            co_return;
    }
    // Written even without text: the entry then carries the recording for a later retry.
    auto adding = m_delivery->addDictationToHistory(
        capture.record, { .text = text, .attributionBundleID = request.appBundleID, .historyEntryID = savedID });
    const bool persisted = co_await adding;
    if (isAborted())
        co_return;
    const bool card = transcriptionError ? transcriptionError->showsRawTranscriptCard() : true;
    // Pasting needs the History entry first, because the clean-up offered afterwards carries its
    // id. The false leaves out a second quality report, as the failure was already reported before
    // this recovery began.
    if (persisted && !fallback.isEmpty() && card) {
        auto pasting = pasteRawAfterFailedCleanup(capture.record,
            { .text = fallback, .attributionBundleID = request.appBundleID, .historyEntryID = savedID }, false);
        co_await pasting;
    } else if (persisted && !text.isEmpty() && card) {
        m_c.indicator->show(IndicatorState::result(text, false));
    } else if (transcriptionError) {
        if (text.isEmpty() && !transcriptionError->keepsActionableFailureMessage()) {
            m_delivery->showNoTranscriptionReceived(capture.record);
        } else {
            m_delivery->handleTranscriptionError(*transcriptionError, false);
        }
    } else {
        m_c.indicator->show(IndicatorState::notice(savedToHistory));
    }
}

// True means that the empty entry was written and, for a capture with an id, that History holds
// its recording. False covers an abort, a refused write and a capture left in the queue.
QCoro::Task<bool> CaptureRecovery::persistUntranscribedCapture(CaptureRecord record, UntranscribedCapture capture)
{
    const std::optional<QUuid> id = capture.id;
    const bool emptyTranscript = capture.emptyTranscript;
    const QString failure = capture.pendingError.value_or(noUsableTranscription);
    auto adding = m_delivery->addDictationToHistory(
        record, { .text = QString(), .attributionBundleID = std::move(capture.source), .historyEntryID = id });
    const bool persisted = co_await adding;
    if (isAborted())
        co_return false;
    if (id) {
        auto settling = settleUntranscribedCopy(*id, persisted, failure);
        const bool settled = co_await settling;
        if (isAborted() || !settled)
            co_return false;
    }
    co_return showUntranscribed(record, persisted, emptyTranscript);
}

// Tells the caller whether to go on to the user's notice, not whether the copy was removed. False
// means aborted, or that the notice was already shown here.
QCoro::Task<bool> CaptureRecovery::settleUntranscribedCopy(QUuid id, bool persisted, QString failure)
{
    if (!persisted) {
        auto recording = recordPendingFailure(m_c.pending, id, failure);
        co_await recording;
        co_return !isAborted();
    }
    // An empty row without its recording cannot be re-transcribed; the queued copy is
    // then the only one left and stays.
    auto checking = m_c.history->recordingSaved(id);
    const bool recordingKept = co_await checking;
    if (isAborted())
        co_return false;
    if (!recordingKept) {
        auto recording = recordPendingFailure(m_c.pending, id, failure);
        co_await recording;
        if (isAborted())
            co_return false;
        m_log.info(QStringLiteral("History holds no recording of the capture; it stays queued for retry"));
        m_c.indicator->show(IndicatorState::notice(savedForRetry));
        co_return false;
    }
    auto removing = removePending(m_c.pending, id);
    const bool removed = co_await removing;
    if (isAborted())
        co_return false;
    if (!removed)
        m_log.error(QStringLiteral("History-saved capture could not drop its pending sidecar"));
    co_return true;
}

bool CaptureRecovery::showUntranscribed(const CaptureRecord& record, bool persisted, bool emptyTranscript)
{
    if (!persisted) {
        if (emptyTranscript)
            m_delivery->showNoTranscriptionReceived(record);
        return false;
    }
    const qint64 bytes = record.recording ? record.recording->size() : 0;
    if (audioLooksLikeSpokenCapture(record.durationMs, bytes))
        m_delivery->reportQuality(
            record, AdminTranscriptionQualityCategory::error, QStringLiteral("empty_transcript"), record.durationMs);
    if (emptyTranscript) {
        m_delivery->showNoTranscriptionReceived(record);
    } else {
        m_c.indicator->show(IndicatorState::notice(savedToHistory));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
    }
    return true;
}

// A value comes back only when the text went through pasteRawAfterFailedCleanup; nullopt covers
// both an abort after the History write and a text that was merely shown as a notice or result.
QCoro::Task<std::optional<CaptureRecovery::PasteDeliveryResult>> CaptureRecovery::keepUnverifiedTranscriptInHistory(
    CaptureRecord record, UnverifiedText unverified)
{
    const QString trimmed = unverified.text.trimmed();
    const bool pendingSaved = unverified.pendingSaved;
    const Delivery kept {
        .text = trimmed, .attributionBundleID = unverified.source, .historyEntryID = unverified.historyID
    };
    auto adding = m_delivery->addDictationToHistory(record, kept);
    const bool persisted = co_await adding;
    if (isAborted())
        co_return std::nullopt;
    // The raw paste does not depend on persisted, so the text can still reach the user when
    // History refused it.
    if (unverified.pasteRaw && !trimmed.isEmpty()) {
        auto pasting = pasteRawAfterFailedCleanup(record, kept, true);
        const PasteDeliveryResult result = co_await pasting;
        co_return result;
    }
    if (!persisted)
        m_c.indicator->show(IndicatorState::notice(pendingSaved ? savedForRetry : tryDictationAgain));
    else if (trimmed.isEmpty())
        m_c.indicator->show(IndicatorState::notice(savedToHistory));
    else
        m_c.indicator->show(IndicatorState::result(trimmed, false));
    co_return std::nullopt;
}

QCoro::Task<CaptureRecovery::PasteDeliveryResult> CaptureRecovery::pasteRawAfterFailedCleanup(
    CaptureRecord record, Delivery raw, bool reportDelivery)
{
    auto pasting = m_delivery->pasteOrPresentWithTiming(raw.text, false);
    PasteDeliveryResult result = co_await pasting;
    if (isAborted())
        co_return result;
    // Set after the paste because the offer records whether the paste event was posted. raw.text
    // can be moved now, as the paste above has finished with it.
    m_delivery->setFailedCleanupOffer(CaptureDelivery::FailedCleanupOffer {
        raw.historyEntryID, std::move(raw.text), std::move(raw.attributionBundleID), result.eventPosted });
    if (reportDelivery)
        m_delivery->reportQuality(record, AdminTranscriptionQualityCategory::accuracyIssue,
            result.eventPosted ? QStringLiteral("no_ai_reframe") : QStringLiteral("paste_failed"), record.durationMs);
    // Unpasted, the raw text is only on the result panel; the retry prompt would take
    // its place and the text with it.
    if (result.eventPosted)
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::cleanupFailed));
    co_return result;
}

// --- captures the queue could not take ---

std::shared_ptr<void> CaptureRecovery::holdWhenUnsaved(std::optional<PendingError> failure, UnsavedCapture held)
{
    // A shared_ptr runs its deleter when the last copy goes, even when it holds a null pointer, so
    // this lambda runs when the caller's scope ends, whichever way it is left. The weak pointer
    // keeps the guard from prolonging this object's life.
    return std::shared_ptr<void>(
        nullptr, [weak = weak_from_this(), failure = std::move(failure), held = std::move(held)](void*) mutable {
            const std::shared_ptr<CaptureRecovery> self = weak.lock();
            if (!self || self->isAborted() || !failure)
                return;
            // Read at release and not when the guard is made, so it reflects how delivery ended.
            // Text in History or a change of stores means nothing is held.
            const CaptureDelivery::CaptureKeeping& kept = self->m_delivery->captureKeeping();
            if (kept.textInHistory || self->m_delivery->captureStoresChanged())
                return;
            // Text that was delivered but not kept travels with the audio, so that the later retry
            // files it instead of delivering it a second time.
            if (kept.unkept) {
                held.deliveredText = kept.unkept->text;
                held.deliveredAIProcessed = kept.unkept->aiProcessed;
            }
            self->holdUnsavedCapture(std::move(held), *failure);
        });
}

void CaptureRecovery::holdUnsavedCapture(UnsavedCapture capture, const PendingError& error)
{
    m_log.error(QStringLiteral("A capture the pending queue could not take is held in memory until a retry (%1 bytes)"),
        qint64(capture.audio.size()));
    m_unsavedCaptures.append(std::move(capture));
    const QString text = error.diskFull
        ? QStringLiteral("The disk is full: couldn't save the recording in %1").arg(error.folder)
        : QStringLiteral("Couldn't save the recording in %1: %2").arg(error.folder, error.message);
    m_c.indicator->show(IndicatorState::error(text));
    m_c.sounds->play(SoundFeedback::Cue::error);
}

QCoro::Task<> CaptureRecovery::queueUnsavedCaptures()
{
    if (!m_c.pending)
        co_return;
    while (!m_unsavedCaptures.isEmpty()) {
        // A copy, since the entry is taken off the list before its delivered text is read below.
        const UnsavedCapture held = m_unsavedCaptures.first();
        // Entries of other stores are rotated to the back until none for the attached stores
        // remains. With B1, A1 held and A attached, B1 moves behind, A1 is queued, then B1 rotates
        // once more, none_of finds no A and the loop ends. Without that check it would turn
        // forever.
        if (held.stores != m_delivery->attachedStores()) {
            // Another account's: never into this one's queue.
            m_unsavedCaptures.removeFirst();
            m_unsavedCaptures.append(held);
            if (std::none_of(m_unsavedCaptures.cbegin(), m_unsavedCaptures.cend(),
                    [this](const UnsavedCapture& c) { return c.stores == m_delivery->attachedStores(); }))
                co_return;
            continue;
        }
        // The entry leaves the list only after the save succeeded, so a refusal keeps it at the
        // front for the next call. Captures held during the wait are appended behind it.
        auto saving = m_c.pending->save(held.audio, held.audioFormat, held.durationMs, held.appBundleID,
            held.processingPolicy, held.clientRecordingId);
        const auto saved = co_await saving;
        if (isAborted())
            co_return;
        if (!saved) {
            m_log.error(QStringLiteral("Held capture still can't be queued: %1"), saved.error().description());
            co_return;
        }
        m_unsavedCaptures.removeFirst();
        if (held.deliveredText) {
            // Already pasted: the retry only files it.
            auto storing = m_c.pending->recordAccepted(saved->id, *held.deliveredText, held.deliveredAIProcessed);
            co_await storing;
            if (isAborted())
                co_return;
        }
        m_log.info(QStringLiteral("Held capture queued for retry"));
    }
}

} // namespace quorvik

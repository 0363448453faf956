/*
 * Runs recordings waiting in the pending queue through the pipeline again, one at a time, and sums
 * up the outcome in a single message. An item that already has an accepted text is settled from
 * it; otherwise its audio is read, unverified History text is tried through cleanup, and the audio
 * is transcribed only if that settles nothing. Where a result is accepted, it is recorded on the
 * queue item first, then written to History, and the item is removed last, so an interruption
 * leaves something to resume from. The pipeline may be destroyed during an await, so the
 * coroutines hold a QPointer and test it before touching members again.
 */
#include "Dictation/DictationPolicySnapshot.h"
#include "Paste/FrontmostApp.h"
#include "Pipeline/PipelineMessages.h"
#include "Pipeline/RecordingPipeline.h"
#include "Transcription/TranscriptionResponseValidation.h"
#include "Transcription/VerifiedTextCleanup.h"
#include "Utilities/RegularFile.h"
#include "Utilities/TextUnits.h"

namespace quorvik {

// What one run has seen so far; the summary is chosen from it.
struct RecordingPipeline::PendingRetryRun {
    // Set once before the loop. The summary compares it with missingAudioRemoved to tell whether
    // the run did nothing but remove items without audio.
    qsizetype selected = 0;
    qint64 failedCount = 0; // still pending with a failure, or not settled
    bool resultShown = false; // a text was left on the result panel
    bool noticeShown = false; // a verified no-speech notice is on the indicator
    qint64 untranscribedCount = 0; // kept in History without text
    // Raised only together with untranscribedCount, so it can't exceed it. Equal counts mean that
    // every untranscribed item came back empty rather than failing with an error.
    qint64 emptyTranscriptCount = 0; // of those, because no usable transcription came back
    qint64 missingAudioRemoved = 0; // removed because their audio was gone
};

namespace {

using namespace pipelineMessages;

QString idString(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// An error without a backend failure, for which the pointer is null, counts as no refusal. The
// caller then keeps the capture in History instead of leaving it queued unchanged.
bool isAccountRefusal(const TranscriptionError& error)
{
    const BackendFailure* failure = error.backendFailure();
    return failure && failure->refusesAccount();
}

} // namespace

// Without ids the whole queue is retried; with ids, only those items and the captures that join
// the queue during this call. The checks for sign-in and for an idle pipeline come after the
// selection, so an empty selection ends silently, with no sign-in prompt and no sound.
QCoro::Task<> RecordingPipeline::retryPending(std::optional<QSet<QUuid>> ids)
{
    // Captures held in memory for want of room join the queue first, when there is room now.
    const QList<QUuid> before = [this] {
        // The known ids must be collected before queueUnsavedCaptures() runs, because comparing
        // the queue before and after is the only way used here to recognise the newcomers.
        QList<QUuid> known;
        if (m_c.pending)
            for (const PendingItem& item : m_c.pending->items())
                known << item.id;
        return known;
    }();
    const QPointer<RecordingPipeline> guard(this);
    auto queueing = queueUnsavedCaptures();
    co_await queueing;
    if (!guard)
        co_return;
    // An explicit selection can't name captures that were not queued yet, so they are added here.
    // With ids {A}, a queue of {A, B} before and {A, B, C} after, ids becomes {A, C}: C is retried
    // and B is left alone.
    if (ids && m_c.pending)
        for (const PendingItem& item : m_c.pending->items())
            if (!before.contains(item.id))
                ids->insert(item.id);
    // The items are copied, because the queue itself changes while the loop below removes items
    // and records failures.
    QList<PendingItem> selected;
    if (m_c.pending) {
        for (const PendingItem& item : m_c.pending->items())
            if (!ids || ids->contains(item.id))
                selected << item;
    }
    if (selected.isEmpty())
        co_return;
    // One snapshot serves the whole run, so a settings change halfway doesn't split it. It applies
    // only to items that carry no policy of their own.
    const DictationProcessingPolicy fallback = DictationPolicySnapshot::snapshot(*m_c.defaults);
    if (!m_c.auth->isSignedIn()) {
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::signInRequired));
        m_c.sounds->play(SoundFeedback::Cue::error);
        co_return;
    }
    // The state is tested after the await above, since another capture may have started meanwhile.
    // No await lies between this test and setState(processing), so no other coroutine on this
    // thread can slip in between them.
    if (m_state != PipelineState::idle) {
        m_log.info(QStringLiteral("Pending retry ignored — pipeline is already active"));
        co_return;
    }
    setState(PipelineState::processing);
    m_log.info(QStringLiteral("Retrying %1 pending item(s)"), qint64(selected.size()));
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::processing));

    const QPointer<RecordingPipeline> self(this);
    // Taken before the first item and held in a local until the run ends, since
    // captureStoresChanged() is asked again before each item and within the steps of an item.
    const auto storesNoted = noteCaptureStores();
    PendingRetryRun run;
    run.selected = selected.size();
    for (const PendingItem& item : std::as_const(selected)) {
        if (captureStoresChanged()) {
            // The rest are another account's now: they wait in its folder.
            m_log.error(QStringLiteral("The account changed during the pending retry — the rest stay queued"));
            // One count stands for all the items left over. It is enough to send the summary down
            // its failure branch, even when every earlier item succeeded.
            ++run.failedCount;
            break;
        }
        auto retrying = retryPendingItem(item, fallback, run);
        co_await retrying;
        // With the pipeline gone there is no state to reset and no indicator to reach, so the
        // summary is skipped too.
        if (!self)
            co_return;
    }
    // Reached after the break as well, so the pipeline returns to idle however the loop ended. The
    // steps of an item leave the state alone and report only through `run`.
    showPendingRetrySummary(run);
    setState(PipelineState::idle);
}

// Tries the cheapest source first: accepted text, then saved History text, then the audio. Each
// early return must leave its mark in `run`, because the summary knows nothing else about the
// item. `run` lives in the caller's frame, which waits for this coroutine.
QCoro::Task<> RecordingPipeline::retryPendingItem(
    PendingItem item, DictationProcessingPolicy fallback, PendingRetryRun& run)
{
    const QPointer<RecordingPipeline> self(this);
    const QString idText = idString(item.id);

    // Settled by an earlier attempt: delivered from the sidecar, never transcribed again
    // and never pasted on its own.
    if (item.acceptedText) {
        auto settling = settleAcceptedPendingItem(item, run);
        co_await settling;
        co_return;
    }

    // Only a file that is confirmed absent counts as gone: one that is there but cannot
    // be read (permissions, no plain file in its place, an I/O error) may still hold the
    // only copy of what was said.
    RegularFile::Read audio = RegularFile::read(item.audioURL);
    if (!audio.ok && audio.missing) {
        m_log.error(QStringLiteral("Pending audio missing: %1 — removing"), idText);
        auto removing = m_c.pending->remove(item.id);
        const bool removed = co_await removing;
        if (!self)
            co_return;
        // A removal that fails leaves the item in the queue, so it counts as failed and not as
        // removed. This also keeps missingAudioRemoved from reaching `selected` when something is
        // still queued.
        if (removed)
            ++run.missingAudioRemoved;
        else
            ++run.failedCount;
        co_return;
    }
    if (!audio.ok) {
        m_log.error(
            QStringLiteral("Couldn't read the pending recording %1 (%2); it stays queued"), idText, audio.reason);
        auto recording = m_c.pending->recordFailure(item.id, QStringLiteral("Couldn't read the pending recording"));
        // No test of self follows, because after this await only `run` is touched, and that
        // belongs to the awaiting caller and not to the pipeline.
        co_await recording;
        ++run.failedCount;
        co_return;
    }

    // The limit itself passes: a recording of exactly minimumAudioBytes is sent, one byte less is
    // not. The test comes before the saved-text attempt, so a short recording isn't settled from
    // History text either.
    if (audio.bytes.size() < minimumAudioBytes) {
        // As at the capture's stop: nothing is sent for a recording that holds no audio.
        m_log.error(QStringLiteral("Pending recording %1 is too short to send (%2 bytes); it stays queued"), idText,
            qint64(audio.bytes.size()));
        auto recording = m_c.pending->recordFailure(item.id, QStringLiteral("The recording holds no audio"));
        co_await recording;
        ++run.failedCount;
        co_return;
    }

    // The id stored with the item is reused, so the retry reaches the backend under the same
    // recording id as the capture. A new one is made only for items stored without any.
    const QUuid clientRecordingId = item.clientRecordingId.value_or(QUuid::createUuid());
    const auto retried
        = std::make_shared<CaptureRun>(CaptureRun::retried(clientRecordingId, item.durationMs, audio.bytes));
    // The item's own policy wins, so a recording is processed with the settings stored for it and
    // not with those in force at the time of the retry.
    retried->policy = item.processingPolicy.value_or(fallback);
    m_run = retried;
    // A scope guard: a shared_ptr built from nullptr and a deleter still calls the deleter when it
    // is destroyed, so every return below gives up the run. The comparison with m_run keeps it
    // from replacing a run that someone else has installed in the meantime.
    const auto ended = std::shared_ptr<void>(nullptr, [self, retried](void*) {
        if (self && self->m_run == retried)
            self->replaceRun();
    });

    auto fromSavedText = retryFromSavedText(*retried, item, run);
    const bool settled = co_await fromSavedText;
    // Settled means that no transcription should follow, not that the item succeeded. A failed
    // delivery of the saved text also ends here, already counted in `run`.
    if (!self || settled)
        co_return;
    auto transcribing = retranscribePendingItem(*retried, item, run);
    co_await transcribing;
}

// Finishes an item whose result is already known. Text goes to History, then to the result panel,
// and only then is the queue item removed; an empty text needs no History entry here and goes
// straight to removal. The caller must have checked that acceptedText is set.
QCoro::Task<> RecordingPipeline::settleAcceptedPendingItem(PendingItem item, PendingRetryRun& run)
{
    const QPointer<RecordingPipeline> self(this);
    const QString idText = idString(item.id);
    const QString text = *item.acceptedText;
    // Present but empty differs from absent: retranscribePendingItem records an empty accepted
    // text for a verified no-speech answer, so this is a final result and not a missing one.
    if (text.isEmpty()) {
        m_log.info(QStringLiteral("Recovered verified no-speech result: %1"), idText);
        m_c.indicator->show(IndicatorState::notice(noTranscriptionReceived));
        run.noticeShown = true;
    } else {
        const bool aiProcessed = item.acceptedAIProcessed.value_or(false);
        const std::optional<QString> windowName
            = m_c.workspace ? FrontmostApp::windowTitle(*m_c.workspace, item.appBundleID) : std::nullopt;
        // Stays false when the stores changed, so the text isn't written into another account's
        // History and the branch for a failed save is taken.
        bool saved = false;
        if (!captureStoresChanged()) {
            auto adding = m_c.history->add(item.id, text, item.appBundleID, windowName, aiProcessed, std::nullopt);
            saved = co_await adding;
        }
        if (!self)
            co_return;
        // Shown whether or not History took the text, so the user can still copy it when the save
        // failed.
        m_c.indicator->show(IndicatorState::result(text, aiProcessed));
        run.resultShown = true;
        // The item keeps its place in the queue, because it would otherwise be the last stored
        // copy of the text to go. The next retry comes back to this method without sending the
        // audio again.
        if (!saved) {
            auto recording = m_c.pending->recordFailure(
                item.id, QStringLiteral("Accepted text is safe, but private history could not be saved"));
            co_await recording;
            ++run.failedCount;
            co_return;
        }
    }
    auto removing = removePendingOrRecordFailure(
        item.id, QStringLiteral("Accepted text is safe, but retained audio could not be removed"));
    const bool removed = co_await removing;
    if (!self)
        co_return;
    if (removed)
        m_log.info(QStringLiteral("Recovered accepted pending result without STT or automatic paste: %1"), idText);
    else
        ++run.failedCount;
}

// Returns true when the caller must stop, which includes a delivery that failed and a pipeline
// that is gone. It returns false when there is no usable saved text or its cleanup did not verify,
// and the audio is transcribed instead.
QCoro::Task<bool> RecordingPipeline::retryFromSavedText(CaptureRun& retried, PendingItem item, PendingRetryRun& run)
{
    const QPointer<RecordingPipeline> self(this);
    const QString idText = idString(item.id);
    const DictationProcessingPolicy& policy = retried.policy;
    // A live draft in History is not what was said: cleaning it up would settle an
    // incomplete text as complete, so the audio is transcribed instead.
    std::optional<QString> kept;
    if (item.historyTextIsDraft)
        m_log.info(QStringLiteral("Pending History text of %1 is a live draft — re-transcribing audio"), idText);
    else
        kept = unverifiedHistoryText(item.id);
    if (!kept)
        co_return false;
    const CleanupRequest request(*kept, item.appBundleID, item.durationMs, policy.fillerWordsEnabled,
        policy.fillerWords, policy.vocabulary, retried.recordingID, std::nullopt);
    auto cleaning = VerifiedTextCleanup::run(request, *m_c.cleanupFormatter);
    const VerifiedTextCleanupOutcome outcome = co_await cleaning;
    if (!self)
        co_return true;
    const std::optional<QString> verified = outcome.verifiedText();
    // A verified but empty text is treated like an unverified one. The saved text was not blank,
    // so an empty result must not settle the item while the audio can still be asked.
    if (verified && !verified->isEmpty()) {
        auto delivering = deliverRetriedText(retried, item, { *verified });
        const RetriedTextDelivery delivery = co_await delivering;
        if (!self)
            co_return true;
        // The item is not passed on to transcription after a failed delivery, because the text may
        // already have been pasted and a second answer would paste it again.
        if (!delivery.succeeded)
            ++run.failedCount;
        if (delivery.manualPasteNeeded)
            run.resultShown = true;
        co_return true;
    }
    m_log.error(QStringLiteral("Pending text reframe did not verify (%1) — re-transcribing audio"), outcome.logCode());
    co_return false;
}

// Sends the stored audio and sorts the answer into one of five ends: delivered, kept in History
// without text, left queued, settled as no speech, or counted as failed. The order of the tests
// matters, because each one relies on the earlier ones having returned.
QCoro::Task<> RecordingPipeline::retranscribePendingItem(CaptureRun& retried, PendingItem item, PendingRetryRun& run)
{
    const QPointer<RecordingPipeline> self(this);
    const DictationProcessingPolicy& policy = retried.policy;
    TranscriptionRequest request;
    request.audioFormat = item.audioFormat;
    request.durationMs = item.durationMs;
    request.appBundleID = item.appBundleID;
    request.cleanupEnabled = true; // whatever the capture's policy said
    request.fillerWordsEnabled = policy.fillerWordsEnabled;
    request.fillerWords = policy.fillerWords;
    request.vocabulary = policy.vocabulary;
    request.clientRecordingId = retried.recordingID;
    request.audio = retried.recording.value_or(QByteArray());
    const qint64 audioBytes = request.audio.size();
    auto sending = m_c.transcription->transcribe(request);
    const auto answer = co_await sending;
    if (!self)
        co_return;
    // Tested before anything is written, because m_c.pending and m_c.history may by now belong to
    // another account. For that reason only the count is raised here and no failure is recorded on
    // the item.
    if (captureStoresChanged()) {
        m_log.error(QStringLiteral("The account changed while %1 was transcribed — it stays queued in its own account"),
            idString(item.id));
        ++run.failedCount;
        co_return;
    }

    if (!answer) {
        const TranscriptionError error = answer.error();
        reportQuality(retried, error, item.durationMs);
        // The account's refusals and a request given up on keep the capture queued as it
        // is: nothing about its text is known.
        if (isAccountRefusal(error) || error.kind == TranscriptionError::Kind::cancelled) {
            auto recording = m_c.pending->recordFailure(item.id, error.description());
            co_await recording;
            ++run.failedCount;
            co_return;
        }
        // Other errors are tied to this recording, so it is kept as a History entry without text.
        // That counts as untranscribed; only when History can't take it does the item count as
        // failed.
        auto persisting = persistUntranscribedCapture(
            retried, { .id = item.id, .source = item.appBundleID, .pendingError = error.description() });
        const bool keptInHistory = co_await persisting;
        if (!self)
            co_return;
        if (keptInHistory)
            ++run.untranscribedCount;
        else
            ++run.failedCount;
        co_return;
    }

    const TranscriptionResponse response = *answer;
    // Noted on the run before any delivery starts, since the later steps receive the run and not
    // the response.
    retried.noteRetention(response.retainRecording, response.recordingUploadUrl, response.recordingObjectKey);
    retried.engine = response.engine;
    const bool accepted = TranscriptionResponseValidation::accepts(response, request);
    QString speechText;
    // For a verified silence no text is searched for, so speechText stays empty and the item falls
    // through to the branches for empty answers.
    if (!response.isVerifiedNoSpeech() && !response.hasVerifiedNoContentMetadata()) {
        auto recovering = recoverableSpeechText(response, request, std::nullopt, accepted);
        speechText = co_await recovering;
        if (!self)
            co_return;
    }

    if (!speechText.isEmpty()) {
        auto delivering = deliverRetriedText(retried, item, { speechText, false });
        const RetriedTextDelivery delivery = co_await delivering;
        if (!self)
            co_return;
        if (!delivery.succeeded)
            ++run.failedCount;
        if (delivery.manualPasteNeeded)
            run.resultShown = true;
        co_return;
    }
    // The backend returned words, but neither validation nor recovery yielded a text to deliver.
    // With raw "hello", accepted false and speechText empty, nothing is pasted and the item stays
    // queued, rather than being mistaken for silence below.
    if (!response.raw.trimmed().isEmpty() && !accepted) {
        auto recording = m_c.pending->recordFailure(
            item.id, QStringLiteral("AI reframe failed validation; raw transcript was not delivered"));
        co_await recording;
        if (!self)
            co_return;
        m_c.indicator->show(IndicatorState::notice(QStringLiteral("Saved for retry")));
        ++run.failedCount;
        co_return;
    }
    // Silence is believed only when the answer was accepted and the audio itself doesn't look
    // spoken. An accepted empty answer for audio that does look spoken goes on to the History
    // branch, so real speech isn't discarded as silence.
    if (accepted && !audioLooksLikeSpokenCapture(item.durationMs, audioBytes)) {
        // The empty text is recorded as accepted before anything else happens. If the steps after
        // it are interrupted, the next run settles the item as no speech without transcribing it
        // again.
        auto storing = m_c.pending->recordAccepted(item.id, QString(), false);
        const bool stored = co_await storing;
        if (!self)
            co_return;
        if (!stored) {
            ++run.failedCount;
            co_return;
        }
        auto settling = settleRetriedNoSpeech(retried, item, run);
        co_await settling;
        co_return;
    }
    // An empty answer for audio that sounds spoken, or one that was not accepted.
    reportQuality(retried, AdminTranscriptionQualityCategory::noSpeech, QStringLiteral("empty_transcript"),
        item.durationMs, response.engine);
    auto persisting = persistUntranscribedCapture(retried,
        { .id = item.id,
            .source = item.appBundleID,
            .emptyTranscript = true,
            .pendingError = QStringLiteral("No usable transcription was returned") });
    const bool keptInHistory = co_await persisting;
    if (!self)
        co_return;
    // Both counts rise together here, while the error branch above raises only the first. That
    // difference selects the wording of the summary.
    if (keptInHistory) {
        ++run.untranscribedCount;
        ++run.emptyTranscriptCount;
    } else {
        ++run.failedCount;
    }
}

// Writes an entry without text to History, shows the notice and then removes the item. It expects
// the empty accepted text to be recorded already, since each failure here leaves the item queued
// and relies on that record.
QCoro::Task<> RecordingPipeline::settleRetriedNoSpeech(CaptureRun& retried, PendingItem item, PendingRetryRun& run)
{
    const QPointer<RecordingPipeline> self(this);
    m_log.info(QStringLiteral("Retry produced verified no-speech result: %1"), idString(item.id));
    reportQuality(retried, AdminTranscriptionQualityCategory::noSpeech, QStringLiteral("empty_transcript"),
        item.durationMs, retried.engine);
    auto adding = addDictationToHistory(
        retried, { .text = QString(), .attributionBundleID = item.appBundleID, .historyEntryID = item.id });
    const bool written = co_await adding;
    if (!self)
        co_return;
    m_c.indicator->show(IndicatorState::notice(noTranscriptionReceived));
    run.noticeShown = true;
    // The audio stays until History has the entry. A later retry finds the accepted empty text and
    // goes through settleAcceptedPendingItem.
    if (!written) {
        auto recording = m_c.pending->recordFailure(
            item.id, QStringLiteral("Verified no-speech result is safe, but private history could not be saved"));
        co_await recording;
        ++run.failedCount;
        co_return;
    }
    auto removing = removePendingOrRecordFailure(
        item.id, QStringLiteral("Verified no-speech result is safe, but retained audio could not be removed"));
    const bool removed = co_await removing;
    if (self && !removed)
        ++run.failedCount;
}

// Failures come first, then whatever an item has already put on screen, then the counts. Only one
// message is chosen, and a result or notice left by an item is never covered by it.
void RecordingPipeline::showPendingRetrySummary(const PendingRetryRun& run)
{
    const bool somethingShown = run.resultShown || run.noticeShown;
    if (run.failedCount > 0) {
        // With 2 failures and nothing on screen, "2 still failed" appears. With a result panel
        // open only the error sound plays, because replacing the panel would take away text the
        // user still has to paste.
        if (!somethingShown)
            m_c.indicator->show(
                IndicatorState::error(QString::number(run.failedCount) + QStringLiteral(" still failed")));
        m_c.sounds->play(SoundFeedback::Cue::error);
        return;
    }
    if (somethingShown)
        return;
    if (run.untranscribedCount == 0) {
        // Every item of the run had lost its audio: `done` would claim a delivery.
        if (run.missingAudioRemoved == run.selected) {
            m_c.indicator->show(IndicatorState::notice(QStringLiteral("Recording missing — removed")));
            m_c.sounds->play(SoundFeedback::Cue::cancelled);
            return;
        }
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::done));
        return;
    }
    // With 2 untranscribed items of which 1 was empty, the message is "Saved to History". With 2
    // of 2 empty, the run falls through to the no-transcription notice below.
    if (run.emptyTranscriptCount != run.untranscribedCount) {
        m_c.indicator->show(IndicatorState::notice(QStringLiteral("Saved to History")));
        return;
    }
    m_c.indicator->show(IndicatorState::notice(noTranscriptionReceived));
    m_c.sounds->play(SoundFeedback::Cue::cancelled);
}

// The first entry with this id decides. Text that was already AI-processed or is blank gives
// nullopt, which sends the caller to the audio; otherwise the trimmed text is returned.
std::optional<QString> RecordingPipeline::unverifiedHistoryText(const QUuid& id) const
{
    for (const ClipboardEntry& entry : m_c.history->entries()) {
        if (entry.id != id)
            continue;
        if (entry.aiProcessed)
            return std::nullopt;
        const QString trimmed = TextUnits::trimWhitespaceAndNewlines(entry.text);
        if (trimmed.isEmpty())
            return std::nullopt;
        return trimmed;
    }
    return std::nullopt;
}

// Records the text as accepted, delivers it, then removes the queue item. `succeeded` is set only
// after all three, so an early return reports a failure even if the text was pasted.
QCoro::Task<RecordingPipeline::RetriedTextDelivery> RecordingPipeline::deliverRetriedText(
    CaptureRun& retried, PendingItem item, RetriedText retriedText)
{
    const QString& text = retriedText.text;
    const QPointer<RecordingPipeline> self(this);
    RetriedTextDelivery outcome;
    auto storing = m_c.pending->recordAccepted(item.id, text, true);
    const bool stored = co_await storing;
    // Without the stored record nothing is delivered. Otherwise an interruption after the paste
    // would leave an item that looks untouched, and the next retry would paste the same text
    // again.
    if (!self || !stored)
        co_return outcome;

    auto delivering = finalizeDelivery(retried,
        { .text = text,
            .attributionBundleID = item.appBundleID,
            .aiProcessed = true,
            .quality = DeliveryQualityReport::completed(true),
            .historyEntryID = item.id });
    const PasteDeliveryResult delivery = co_await delivering;
    if (!self)
        co_return outcome;
    // Set before the History check, so the caller learns that the text awaits a manual paste even
    // when saving or removal fails afterwards.
    outcome.manualPasteNeeded = !delivery.eventPosted;
    if (!delivery.historyPersisted) {
        auto recording = m_c.pending->recordFailure(item.id, historyNotSaved);
        co_await recording;
        co_return outcome;
    }
    auto removing = removePendingOrRecordFailure(item.id, retainedAudioNotRemoved);
    const bool removed = co_await removing;
    if (!self || !removed)
        co_return outcome;
    const QString line = retriedText.fromSavedText ? QStringLiteral("Retry succeeded from saved text: %1 (%2 chars)")
                                                   : QStringLiteral("Retry succeeded: %1 (%2 chars)");
    m_log.info(line, idString(item.id), qint64(TextUnits::graphemeCount(text)));
    outcome.succeeded = true;
    co_return outcome;
}

// Returns true only if the item is gone from the queue. When removal fails, the reason is recorded
// on the item that remains, unless the pipeline was destroyed during the await.
QCoro::Task<bool> RecordingPipeline::removePendingOrRecordFailure(QUuid id, QString failure)
{
    if (!m_c.pending)
        co_return false;
    const QPointer<RecordingPipeline> self(this);
    auto removing = m_c.pending->remove(id);
    const bool removed = co_await removing;
    if (!self || removed)
        co_return removed;
    auto recording = m_c.pending->recordFailure(id, std::move(failure));
    co_await recording;
    co_return false;
}

} // namespace quorvik

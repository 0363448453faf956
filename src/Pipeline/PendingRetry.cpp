#include "Pipeline/PendingRetry.h"

#include "Dictation/DictationPolicySnapshot.h"
#include "Paste/FrontmostApp.h"
#include "Pipeline/CaptureRun.h"
#include "Pipeline/PipelineMessages.h"
#include "Transcription/TranscriptionAnswerText.h"
#include "Transcription/TranscriptionResponseValidation.h"
#include "Transcription/VerifiedTextCleanup.h"
#include "Utilities/RegularFile.h"
#include "Utilities/TextUnits.h"

namespace quorvik {

namespace {

using namespace pipelineMessages;

QString idString(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool isAccountRefusal(const TranscriptionError& error)
{
    const BackendFailure* failure = error.backendFailure();
    return failure && failure->refusesAccount();
}

// A retry always asks for the clean-up, whatever the capture's policy said.
TranscriptionRequest retryRequest(
    const CaptureRecord& retried, const DictationProcessingPolicy& policy, const PendingItem& item)
{
    TranscriptionRequest request;
    request.audioFormat = item.audioFormat;
    request.durationMs = item.durationMs;
    request.appBundleID = item.appBundleID;
    request.cleanupEnabled = true;
    request.fillerWordsEnabled = policy.fillerWordsEnabled;
    request.fillerWords = policy.fillerWords;
    request.vocabulary = policy.vocabulary;
    request.clientRecordingId = retried.recordingID;
    request.audio = retried.recording.value_or(QByteArray());
    return request;
}

} // namespace

PendingRetry::PendingRetry(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery,
    std::shared_ptr<CaptureRecovery> recovery)
    : m_c(collaborators)
    , m_delivery(std::move(delivery))
    , m_recovery(std::move(recovery))
{
}

QCoro::Task<QList<PendingItem>> PendingRetry::select(std::optional<QSet<QUuid>> ids)
{
    // Captures held in memory for want of room join the queue first, when there is room now.
    QList<QUuid> before;
    if (m_c.pending)
        for (const PendingItem& item : m_c.pending->items())
            before << item.id;
    auto queueing = m_recovery->queueUnsavedCaptures();
    co_await queueing;
    QList<PendingItem> selected;
    if (isAborted() || !m_c.pending)
        co_return selected;
    if (ids)
        for (const PendingItem& item : m_c.pending->items())
            if (!before.contains(item.id))
                ids->insert(item.id);
    for (const PendingItem& item : m_c.pending->items())
        if (!ids || ids->contains(item.id))
            selected << item;
    co_return selected;
}

QCoro::Task<> PendingRetry::run(QList<PendingItem> selected)
{
    const DictationProcessingPolicy fallback = DictationPolicySnapshot::snapshot(*m_c.defaults);
    m_log.info(QStringLiteral("Retrying %1 pending item(s)"), qint64(selected.size()));
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::processing));

    const auto storesNoted = m_delivery->noteCaptureStores();
    m_tally = Tally {};
    m_tally.selected = selected.size();
    for (const PendingItem& item : std::as_const(selected)) {
        if (m_delivery->captureStoresChanged()) {
            // The rest are another account's now: they wait in its folder.
            m_log.error(QStringLiteral("The account changed during the pending retry — the rest stay queued"));
            ++m_tally.failedCount;
            break;
        }
        auto retrying = retryItem(item, fallback);
        co_await retrying;
        if (isAborted())
            co_return;
    }
    showSummary();
}

QCoro::Task<> PendingRetry::retryItem(PendingItem item, DictationProcessingPolicy fallback)
{
    // Settled by an earlier attempt: delivered from the sidecar, never transcribed again
    // and never pasted on its own.
    if (item.acceptedText) {
        auto settling = settleAcceptedItem(item);
        co_await settling;
        co_return;
    }
    auto reading = usableAudio(item);
    const std::optional<QByteArray> audio = co_await reading;
    if (isAborted() || !audio)
        co_return;

    const QUuid clientRecordingId = item.clientRecordingId.value_or(QUuid::createUuid());
    Retried retried { .record
        = { .recordingID = clientRecordingId, .durationMs = item.durationMs, .recording = *audio },
        .policy = item.processingPolicy.value_or(fallback) };

    // The user corrected the capture's row in History: that text is theirs, and is what
    // the capture delivers, never cleaned up or transcribed over.
    if (std::optional<QString> edited = editedHistoryText(item.id)) {
        auto delivering = deliverRetriedText(retried, item, { *edited, true, true });
        co_await delivering;
        co_return;
    }
    auto fromSavedText = retryFromSavedText(retried, item);
    const bool settled = co_await fromSavedText;
    if (isAborted() || settled)
        co_return;
    auto transcribing = retranscribe(retried, item);
    co_await transcribing;
}

QCoro::Task<std::optional<QByteArray>> PendingRetry::usableAudio(const PendingItem& item)
{
    const QString idText = idString(item.id);
    // Only a file that is confirmed absent counts as gone: one that is there but cannot
    // be read (permissions, no plain file in its place, an I/O error) may still hold the
    // only copy of what was said.
    RegularFile::Read audio = RegularFile::read(item.audioURL);
    if (!audio.ok && audio.missing) {
        m_log.error(QStringLiteral("Pending audio missing: %1 — removing"), idText);
        auto removing = m_c.pending->remove(item.id);
        const bool removed = co_await removing;
        if (!isAborted() && removed)
            ++m_tally.missingAudioRemoved;
        else if (!isAborted())
            ++m_tally.failedCount;
        co_return std::nullopt;
    }
    std::optional<QString> failure;
    if (!audio.ok) {
        m_log.error(
            QStringLiteral("Couldn't read the pending recording %1 (%2); it stays queued"), idText, audio.reason);
        failure = QStringLiteral("Couldn't read the pending recording");
    } else if (audio.bytes.size() < CaptureRun::minimumAudioBytes) {
        // As at the capture's stop: nothing is sent for a recording that holds no audio.
        m_log.error(QStringLiteral("Pending recording %1 is too short to send (%2 bytes); it stays queued"), idText,
            qint64(audio.bytes.size()));
        failure = QStringLiteral("The recording holds no audio");
    }
    if (!failure)
        co_return audio.bytes;
    auto recording = m_c.pending->recordFailure(item.id, *failure);
    co_await recording;
    if (!isAborted())
        ++m_tally.failedCount;
    co_return std::nullopt;
}

QCoro::Task<> PendingRetry::settleAcceptedItem(PendingItem item)
{
    const QString idText = idString(item.id);
    QString text = *item.acceptedText;
    bool historyKept = true;
    const std::optional<QString> edited = editedHistoryText(item.id);
    if (text.isEmpty()) {
        m_log.info(QStringLiteral("Recovered verified no-speech result: %1"), idText);
        m_c.indicator->show(IndicatorState::notice(noTranscriptionReceived));
        m_tally.noticeShown = true;
    } else if (edited) {
        // Corrected in History since: the row stays as the user left it.
        m_log.info(QStringLiteral("History holds the user's edit of %1 — kept in place of the accepted text"), idText);
        text = *edited;
        m_c.indicator->show(IndicatorState::result(text, false));
        m_tally.resultShown = true;
    } else {
        const bool aiProcessed = item.acceptedAIProcessed.value_or(false);
        const std::optional<QString> windowName
            = m_c.workspace ? FrontmostApp::windowTitle(*m_c.workspace, item.appBundleID) : std::nullopt;
        bool saved = false;
        if (!m_delivery->captureStoresChanged()) {
            auto adding = m_c.history->add(item.id, text, item.appBundleID, windowName, aiProcessed, std::nullopt);
            saved = co_await adding;
        }
        if (isAborted())
            co_return;
        m_c.indicator->show(IndicatorState::result(text, aiProcessed));
        m_tally.resultShown = true;
        historyKept = saved;
    }
    auto settling = settleShownItem(item.id, historyKept, QStringLiteral("Accepted text"));
    const bool removed = co_await settling;
    if (!isAborted() && removed)
        m_log.info(QStringLiteral("Recovered accepted pending result without STT or automatic paste: %1"), idText);
}

QCoro::Task<bool> PendingRetry::settleShownItem(QUuid id, bool historyKept, QString what)
{
    if (!historyKept) {
        auto recording
            = m_c.pending->recordFailure(id, what + QStringLiteral(" is safe, but private history could not be saved"));
        co_await recording;
        if (!isAborted())
            ++m_tally.failedCount;
        co_return false;
    }
    auto removing = m_delivery->removePendingOrRecordFailure(
        id, what + QStringLiteral(" is safe, but retained audio could not be removed"));
    const bool removed = co_await removing;
    if (!isAborted() && !removed)
        ++m_tally.failedCount;
    co_return removed;
}

QCoro::Task<bool> PendingRetry::retryFromSavedText(Retried& retried, PendingItem item)
{
    const DictationProcessingPolicy& policy = retried.policy;
    // A live draft in History is not what was said: cleaning it up would settle an
    // incomplete text as complete, so the audio is transcribed instead.
    std::optional<QString> kept;
    if (item.historyTextIsDraft)
        m_log.info(
            QStringLiteral("Pending History text of %1 is a live draft — re-transcribing audio"), idString(item.id));
    else
        kept = unverifiedHistoryText(item.id);
    if (!kept)
        co_return false;
    const CleanupRequest request({ .text = *kept,
        .appBundleID = item.appBundleID,
        .durationMs = item.durationMs,
        .fillerWordsEnabled = policy.fillerWordsEnabled,
        .fillerWords = policy.fillerWords,
        .vocabulary = policy.vocabulary,
        .clientRecordingId = retried.record.recordingID });
    auto cleaning = VerifiedTextCleanup::run(request, *m_c.cleanupFormatter);
    const VerifiedTextCleanupOutcome outcome = co_await cleaning;
    if (isAborted())
        co_return true;
    const std::optional<QString> verified = outcome.verifiedText();
    if (verified && !verified->isEmpty()) {
        auto delivering = deliverRetriedText(retried, item, { *verified });
        co_await delivering;
        co_return true;
    }
    m_log.error(QStringLiteral("Pending text reframe did not verify (%1) — re-transcribing audio"), outcome.logCode());
    co_return false;
}

QCoro::Task<> PendingRetry::retranscribe(Retried& retried, PendingItem item)
{
    const TranscriptionRequest request = retryRequest(retried.record, retried.policy, item);
    auto sending = m_c.transcription->transcribe(request);
    const auto answer = co_await sending;
    if (isAborted())
        co_return;
    if (m_delivery->captureStoresChanged()) {
        m_log.error(QStringLiteral("The account changed while %1 was transcribed — it stays queued in its own account"),
            idString(item.id));
        ++m_tally.failedCount;
        co_return;
    }
    if (!answer) {
        auto keeping = keepFailedRetranscription(retried, item, answer.error());
        co_await keeping;
        co_return;
    }
    auto taking = takeAnswer(retried, item, { *answer, request });
    co_await taking;
}

QCoro::Task<> PendingRetry::keepFailedRetranscription(Retried& retried, PendingItem item, TranscriptionError error)
{
    m_delivery->reportQuality(retried.record, error, item.durationMs);
    // The account's refusals and a request given up on keep the capture queued as it
    // is: nothing about its text is known.
    if (isAccountRefusal(error) || error.kind == TranscriptionError::Kind::cancelled) {
        auto recording = m_c.pending->recordFailure(item.id, error.description());
        co_await recording;
        if (!isAborted())
            ++m_tally.failedCount;
        co_return;
    }
    auto persisting = m_recovery->persistUntranscribedCapture(
        retried.record, { .id = item.id, .source = item.appBundleID, .pendingError = error.description() });
    const bool keptInHistory = co_await persisting;
    if (isAborted())
        co_return;
    if (keptInHistory)
        ++m_tally.untranscribedCount;
    else
        ++m_tally.failedCount;
}

QCoro::Task<> PendingRetry::takeAnswer(
    Retried& retried, PendingItem item, TranscriptionAnswerText::UnusableAnswer answer)
{
    const TranscriptionResponse& response = answer.response;
    retried.record.noteRetention(response.retainRecording, response.recordingUploadUrl, response.recordingObjectKey);
    retried.record.engine = response.engine;
    answer.accepted = TranscriptionResponseValidation::accepts(response, answer.request);
    QString speechText;
    if (!response.isVerifiedNoSpeech() && !response.hasVerifiedNoContentMetadata()) {
        auto recovering = TranscriptionAnswerText::recoverableSpeechText(
            { response, answer.request, std::nullopt, answer.accepted }, *m_c.cleanupFormatter, m_log);
        speechText = co_await recovering;
        if (isAborted())
            co_return;
    }
    if (!speechText.isEmpty()) {
        auto delivering = deliverRetriedText(retried, item, { speechText, false });
        co_await delivering;
        co_return;
    }
    auto keeping = keepRetriedWithoutText(retried, item, std::move(answer));
    co_await keeping;
}

QCoro::Task<> PendingRetry::keepRetriedWithoutText(
    Retried& retried, PendingItem item, TranscriptionAnswerText::UnusableAnswer answer)
{
    const bool accepted = answer.accepted.value_or(false);
    if (!answer.response.raw.trimmed().isEmpty() && !accepted) {
        auto recording = m_c.pending->recordFailure(
            item.id, QStringLiteral("AI reframe failed validation; raw transcript was not delivered"));
        co_await recording;
        if (isAborted())
            co_return;
        m_c.indicator->show(IndicatorState::notice(QStringLiteral("Saved for retry")));
        ++m_tally.failedCount;
        co_return;
    }
    if (accepted && !CaptureRecovery::audioLooksLikeSpokenCapture(item.durationMs, answer.request.audio.size())) {
        auto storing = m_c.pending->recordAccepted(item.id, QString(), false);
        const bool stored = co_await storing;
        if (isAborted())
            co_return;
        if (!stored) {
            ++m_tally.failedCount;
            co_return;
        }
        auto settling = settleRetriedNoSpeech(retried, item);
        co_await settling;
        co_return;
    }
    // An empty answer for audio that sounds spoken, or one that was not accepted.
    m_delivery->reportQuality(retried.record, AdminTranscriptionQualityCategory::noSpeech,
        QStringLiteral("empty_transcript"), item.durationMs, answer.response.engine);
    auto persisting = m_recovery->persistUntranscribedCapture(retried.record,
        { .id = item.id,
            .source = item.appBundleID,
            .emptyTranscript = true,
            .pendingError = QStringLiteral("No usable transcription was returned") });
    const bool keptInHistory = co_await persisting;
    if (isAborted())
        co_return;
    if (keptInHistory) {
        ++m_tally.untranscribedCount;
        ++m_tally.emptyTranscriptCount;
    } else {
        ++m_tally.failedCount;
    }
}

QCoro::Task<> PendingRetry::settleRetriedNoSpeech(Retried& retried, PendingItem item)
{
    m_log.info(QStringLiteral("Retry produced verified no-speech result: %1"), idString(item.id));
    m_delivery->reportQuality(retried.record, AdminTranscriptionQualityCategory::noSpeech,
        QStringLiteral("empty_transcript"), item.durationMs, retried.record.engine);
    auto adding = m_delivery->addDictationToHistory(
        retried.record, { .text = QString(), .attributionBundleID = item.appBundleID, .historyEntryID = item.id });
    const bool written = co_await adding;
    if (isAborted())
        co_return;
    m_c.indicator->show(IndicatorState::notice(noTranscriptionReceived));
    m_tally.noticeShown = true;
    auto settling = settleShownItem(item.id, written, QStringLiteral("Verified no-speech result"));
    co_await settling;
}

void PendingRetry::showSummary()
{
    const Tally& run = m_tally;
    const bool somethingShown = run.resultShown || run.noticeShown;
    if (run.failedCount > 0) {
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
        if (run.editsDelivered > 0)
            m_c.indicator->show(IndicatorState::notice(QStringLiteral("Used your edit from History")));
        else
            m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::done));
        return;
    }
    if (run.emptyTranscriptCount != run.untranscribedCount) {
        m_c.indicator->show(IndicatorState::notice(QStringLiteral("Saved to History")));
        return;
    }
    m_c.indicator->show(IndicatorState::notice(noTranscriptionReceived));
    m_c.sounds->play(SoundFeedback::Cue::cancelled);
}

std::optional<QString> PendingRetry::unverifiedHistoryText(const QUuid& id) const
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

std::optional<QString> PendingRetry::editedHistoryText(const QUuid& id) const
{
    for (const ClipboardEntry& entry : m_c.history->entries())
        if (entry.id == id && entry.userEdited && !TextUnits::trimWhitespaceAndNewlines(entry.text).isEmpty())
            return entry.text;
    return std::nullopt;
}

QCoro::Task<> PendingRetry::deliverRetriedText(Retried& retried, PendingItem item, RetriedText text)
{
    auto delivering = deliverAndSettle(retried, std::move(item), std::move(text));
    const RetriedTextDelivery delivery = co_await delivering;
    if (isAborted())
        co_return;
    if (!delivery.succeeded)
        ++m_tally.failedCount;
    if (delivery.manualPasteNeeded)
        m_tally.resultShown = true;
    if (delivery.succeeded && delivery.usersEdit)
        ++m_tally.editsDelivered;
}

QCoro::Task<PendingRetry::RetriedTextDelivery> PendingRetry::deliverAndSettle(
    Retried& retried, PendingItem item, RetriedText retriedText)
{
    RetriedTextDelivery outcome;
    if (!retriedText.usersEdit) {
        // Corrected in History while the retry worked: the user's text wins.
        if (std::optional<QString> edited = editedHistoryText(item.id)) {
            m_log.info(
                QStringLiteral("%1 was edited in History during its retry — delivering the edit"), idString(item.id));
            retriedText = { *edited, true, true };
        }
    }
    const QString& text = retriedText.text;
    const bool usersEdit = retriedText.usersEdit;
    outcome.usersEdit = usersEdit;
    auto storing = m_c.pending->recordAccepted(item.id, text, !usersEdit);
    const bool stored = co_await storing;
    if (isAborted() || !stored)
        co_return outcome;

    auto delivering = m_delivery->finalizeDelivery(retried.record,
        { .text = text,
            .attributionBundleID = item.appBundleID,
            .aiProcessed = !usersEdit,
            // The user's own text says nothing about the transcription's quality.
            .quality = usersEdit ? CaptureDelivery::DeliveryQualityReport::skipped()
                                 : CaptureDelivery::DeliveryQualityReport::completed(true),
            .historyEntryID = item.id });
    const CaptureDelivery::PasteDeliveryResult delivery = co_await delivering;
    if (isAborted())
        co_return outcome;
    outcome.manualPasteNeeded = !delivery.eventPosted;
    if (!delivery.historyPersisted) {
        auto recording = m_c.pending->recordFailure(item.id, historyNotSaved);
        co_await recording;
        co_return outcome;
    }
    auto removing = m_delivery->removePendingOrRecordFailure(item.id, retainedAudioNotRemoved);
    const bool removed = co_await removing;
    if (isAborted() || !removed)
        co_return outcome;
    const QString line = usersEdit  ? QStringLiteral("Retry delivered the text edited in History: %1 (%2 chars)")
        : retriedText.fromSavedText ? QStringLiteral("Retry succeeded from saved text: %1 (%2 chars)")
                                    : QStringLiteral("Retry succeeded: %1 (%2 chars)");
    m_log.info(line, idString(item.id), qint64(TextUnits::graphemeCount(text)));
    outcome.succeeded = true;
    co_return outcome;
}

} // namespace quorvik

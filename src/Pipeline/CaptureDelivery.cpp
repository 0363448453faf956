/*
 * Carries a finished text to the user and into the stores. finalizeDelivery sets the order: focus
 * probe, paste or result panel, wait for the target's fetch, history write, then quality report,
 * indicator and tracking. noteCaptureStores must be called before a delivery for the account check
 * in addDictationToHistory to have anything to compare with, and it also resets what
 * captureKeeping reports. After each suspension the code tests isAborted before using the
 * collaborators or its own state again.
 */
#include "Pipeline/CaptureDelivery.h"

#include "Assistant/Reports/TranscriptionQualityMapping.h"
#include "Config/SettingsKeys.h"
#include "Paste/FrontmostApp.h"
#include "Pipeline/PipelineMessages.h"
#include "Pipeline/TranscriptionErrorNotice.h"
#include "Utilities/TextUnits.h"

namespace quorvik {

// `onSummary` and the collaborators are kept by reference and must outlive their use here; a
// temporary passed for either would dangle. The clock is moved in and owned.
CaptureDelivery::CaptureDelivery(const PipelineCollaborators& collaborators, std::function<ContinuousInstant()> now,
    const std::function<void(const QString&)>& onSummary)
    : m_c(collaborators)
    , m_now(std::move(now))
    , m_onSummary(onSummary)
{
}

bool CaptureDelivery::copyToClipboard() const
{
    // Read at each paste rather than cached, so a changed setting takes effect with the next one.
    return m_c.defaults->boolValue(SettingsKeys::copyToClipboard, false);
}

// --- final delivery ---

QCoro::Task<CaptureDelivery::PasteDeliveryResult> CaptureDelivery::finalizeDelivery(
    CaptureRecord capture, Delivery delivery)
{
    // History's window title is read before the keystroke: right after it the target
    // asks for the clipboard, which is answered on this thread, and each round trip to
    // the display here would keep it waiting.
    std::optional<QString> windowName = windowTitleOf(delivery.attributionBundleID);
    // The text goes in by value, leaving `delivery.text` whole for the history, the report and the
    // edit watch below.
    auto pasting = pasteOrPresentWithTiming(delivery.text, delivery.aiProcessed);
    PasteDeliveryResult pasted = co_await pasting;
    if (isAborted())
        co_return pasted;
    // The wait applies just to a posted paste whose text has an entry ID. Without an ID the write
    // goes ahead at once, and without a posted keystroke there is no fetch to wait for.
    if (pasted.eventPosted && delivery.historyEntryID) {
        // Until its fetch of the text is answered the target waits on the display server
        // and our clipboard's owner; History's write, the recording's save and the
        // queue's clean-up would take processors and the disk from them. The queued
        // copy (or the row already in History) keeps the dictation meanwhile.
        auto fetched = m_c.paste->targetFetched();
        co_await fetched;
        if (isAborted())
            co_return pasted;
    }
    if (m_c.scheduleUsageRefresh)
        m_c.scheduleUsageRefresh();

    auto adding = addDictationToHistory(capture, delivery, std::move(windowName));
    const bool persisted = co_await adding;
    if (isAborted())
        co_return pasted;
    // False covers a failed write as well as a change of account. Either way the text stays
    // readable through captureKeeping until the next noteCaptureStores.
    if (!persisted) {
        m_log.error(QStringLiteral("Complete transcription could not be persisted to private history"));
        m_captureKeeping.unkept = CaptureKeeping::UnkeptText { delivery.text, delivery.aiProcessed };
    }
    reportDelivery(capture, delivery, pasted);
    // When nothing was posted, the result panel is already up with the text; showing `done` here
    // would replace it.
    if (pasted.eventPosted) {
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::done));
        if (delivery.aiProcessed && m_c.editWatcher)
            m_c.editWatcher->watch(delivery.text);
    }
    trackPasteTarget(capture, delivery, pasted);

    // Built afresh without the paste attempt, which trackPasteTarget has been given the chance to
    // use.
    PasteDeliveryResult result;
    result.eventPosted = pasted.eventPosted;
    result.eventPostedAt = pasted.eventPostedAt;
    result.historyPersisted = persisted;
    result.probeFinishedAt = pasted.probeFinishedAt;
    co_return result;
}

void CaptureDelivery::reportDelivery(
    const CaptureRecord& capture, const Delivery& delivery, const PasteDeliveryResult& pasted)
{
    if (!delivery.quality.report)
        return;
    const auto finding = TranscriptionQualityMapping::deliveryOutcome(
        pasted.eventPosted, delivery.quality.cleanupRequested, delivery.aiProcessed, delivery.text, capture.durationMs);
    // A success is not sent, and a finding without a recording ID has nothing to be filed under.
    if (finding && finding->category != AdminTranscriptionQualityCategory::success && capture.recordingID
        && m_c.quality)
        m_c.quality->report(*capture.recordingID, finding->category, finding->reason, capture.durationMs);
}

void CaptureDelivery::trackPasteTarget(
    const CaptureRecord& capture, const Delivery& delivery, const PasteDeliveryResult& pasted)
{
    if (!m_c.pasteTargets || !m_c.pasteTargetTracking || !capture.recordingID || !pasted.pasteAttempt)
        return;
    // The start name belongs to `capture.bundleID`. If a capture begun in application A is
    // attributed to B, B's ID goes out with no name rather than with A's.
    const std::optional<QString> startAppName
        = delivery.attributionBundleID == capture.bundleID ? capture.startAppName : std::nullopt;
    PasteTrackingContext context;
    context.clientRecordingId = *capture.recordingID;
    context.startApp = PasteAppIdentity { delivery.attributionBundleID, startAppName, std::nullopt };
    // Counted in UTF-16 units, unlike the grapheme counts in the log: one emoji outside the basic
    // plane is 2 here and 1 there.
    context.textLength = delivery.text.size();
    m_c.pasteTargetTracking->track(*pasted.pasteAttempt, context, *m_c.pasteTargets);
}

QCoro::Task<CaptureDelivery::PasteDeliveryResult> CaptureDelivery::pasteOrPresentWithTiming(
    QString text, bool aiProcessed)
{
    const ContinuousInstant started = now();
    auto probing = m_c.paste->focusedPasteSnapshot();
    PasteFocusSnapshot snapshot = co_await probing;
    PasteDeliveryResult result;
    if (isAborted())
        co_return result;
    result.probeFinishedAt = now();
    const qint64 probeMs = PipelineStopwatch::milliseconds(started, *result.probeFinishedAt);
    // The focus is noted with the time it was read, or with the probe's start when the snapshot
    // has no such time.
    if (snapshot.targetApp && snapshot.targetApp->bundleID)
        m_c.indicator->notePasteFocus(*snapshot.targetApp->bundleID, snapshot.focus, snapshot.readAt.value_or(started));

    // Just a definite `notEditable` leads to the panel; any other focus value goes on to the
    // paste, whose own outcome then decides.
    if (snapshot.focus == EditableFocus::notEditable) {
        m_log.info(QStringLiteral("No editable focus — presenting result panel instead of pasting (%1 chars)"),
            qint64(TextUnits::graphemeCount(text)));
        m_c.indicator->show(IndicatorState::result(text, aiProcessed));
        result.pasteAttempt = PasteAttempt { std::move(snapshot), PasteAttempt::Result::noTextField(), probeMs };
        co_return result;
    }

    auto pasting = m_c.paste->pasteWithOutcome(text, std::nullopt, copyToClipboard(), std::chrono::milliseconds(150));
    const PasteOutcome outcome = co_await pasting;
    if (isAborted())
        co_return result;
    if (outcome.eventWasPosted()) {
        // Read once, so the result and the tracked attempt carry the same instant.
        const ContinuousInstant postedAt = now();
        result.eventPosted = true;
        result.eventPostedAt = postedAt;
        result.pasteAttempt = PasteAttempt { std::move(snapshot), PasteAttempt::Result::posted(postedAt), probeMs };
        co_return result;
    }
    m_log.error(QStringLiteral("Paste was not posted; presenting the complete transcription for manual paste"));
    m_c.indicator->show(IndicatorState::result(text, aiProcessed));
    // The dereference relies on an outcome that was not posted carrying its failure. The snapshot
    // is moved out here, after its last use.
    result.pasteAttempt
        = PasteAttempt { std::move(snapshot), PasteAttempt::Result::notPosted(*outcome.failure()), probeMs };
    co_return result;
}

CaptureDelivery::StoresAttachment CaptureDelivery::attachedStores() const
{
    // A store that is absent counts as 0, so attaching or detaching one also makes the pair
    // differ.
    return { m_c.history ? m_c.history->attachment() : 0, m_c.pending ? m_c.pending->attachment() : 0 };
}

bool CaptureDelivery::captureStoresChanged() const
{
    // Without a noted pair nothing counts as changed. With {3, 5} noted, a switch that leaves {4,
    // 5} attached is a change, as one differing number is enough.
    return m_captureStores && *m_captureStores != attachedStores();
}

// The returned pointer holds null, yet its deleter still runs when the last copy goes, and that
// ends the note. It keeps a weak reference, so a guard that outlives this object does nothing, nor
// does one that ends after an abort. Runs must not overlap: a guard clears whichever note is held
// when it ends. The keeping is left alone, so it can be read after the guard is gone.
std::shared_ptr<void> CaptureDelivery::noteCaptureStores()
{
    m_captureStores = attachedStores();
    m_captureKeeping = {};
    return std::shared_ptr<void>(nullptr, [weak = weak_from_this()](void*) {
        if (const std::shared_ptr<CaptureDelivery> self = weak.lock(); self && !self->isAborted())
            self->m_captureStores.reset();
    });
}

std::optional<QString> CaptureDelivery::windowTitleOf(const std::optional<QString>& appID) const
{
    if (!appID || !m_c.workspace)
        return std::nullopt;
    return FrontmostApp::windowTitle(*m_c.workspace, appID);
}

// Not a coroutine itself: the title is read during the call, and before `entry` is moved from,
// since the lookup needs its bundle ID.
QCoro::Task<bool> CaptureDelivery::addDictationToHistory(CaptureRecord capture, Delivery entry)
{
    std::optional<QString> windowName = windowTitleOf(entry.attributionBundleID);
    return addDictationToHistory(std::move(capture), std::move(entry), std::move(windowName));
}

QCoro::Task<bool> CaptureDelivery::addDictationToHistory(
    CaptureRecord capture, Delivery entry, std::optional<QString> windowName)
{
    // The parts are taken into locals because a row already in History may replace all but the ID
    // below.
    const std::optional<QUuid> id = entry.historyEntryID;
    QString text = std::move(entry.text);
    std::optional<QString> source = std::move(entry.attributionBundleID);
    bool aiProcessed = entry.aiProcessed;
    // Stands before the upload and the write, so a capture from the earlier account starts
    // neither.
    if (captureStoresChanged()) {
        m_log.error(
            QStringLiteral("The account changed during delivery — nothing written to the new account's History"));
        co_return false;
    }
    // Does not depend on the text: a capture whose result is empty still has its recording
    // uploaded.
    uploadCaptureAudio(capture);
    // A queued capture's row may hold its only transcript (an on-device text whose
    // clean-up failed, a live draft the user saw): a result without text keeps that row
    // as it is and only links the recording to it.
    if (id && TextUnits::trimWhitespaceAndNewlines(text).isEmpty()) {
        // The loop's `entry` hides the parameter. The row's text, source, title and AI flag are
        // all handed back to `add`, so linking the recording does not alter them. If the row is
        // missing or blank too, `add` gets the empty text.
        for (const ClipboardEntry& entry : m_c.history->entries()) {
            if (entry.id != *id || TextUnits::trimWhitespaceAndNewlines(entry.text).isEmpty())
                continue;
            m_log.info(QStringLiteral("History already holds a text for this capture — only its recording is linked"));
            text = entry.text;
            source = entry.sourceBundleID;
            windowName = entry.windowName;
            aiProcessed = entry.aiProcessed;
            break;
        }
    }
    const std::optional<QByteArray> audio = capture.recording;
    // Worked out after the lookup, so a text reused from the row counts, and before `text` is
    // moved into `add`, after which it could not be tested.
    const bool hasText = !TextUnits::trimWhitespaceAndNewlines(text).isEmpty();
    auto adding = m_c.history->add(id, std::move(text), std::move(source), std::move(windowName), aiProcessed, audio);
    const bool added = co_await adding;
    // `added` alone is not enough: an entry written with a recording but a blank text keeps no
    // text.
    if (!isAborted() && added && hasText)
        m_captureKeeping.textInHistory = true;
    co_return added;
}

void CaptureDelivery::uploadCaptureAudio(const CaptureRecord& capture)
{
    if (!m_c.uploader || !capture.uploadsRecording())
        return;
    // The dereferences depend on uploadsRecording() having answered for all four values.
    m_c.uploader->upload(*capture.recording, *capture.recordingID, *capture.uploadURL, *capture.objectKey);
}

QCoro::Task<> CaptureDelivery::pasteLatest()
{
    m_log.info(
        QStringLiteral("Private-paste hotkey pressed — entries in history: %1"), qint64(m_c.history->entries().size()));
    const std::optional<ClipboardEntry> entry = m_c.history->latest();
    if (!entry) {
        m_log.error(QStringLiteral("Private paste: history is empty (no prior dictations to paste)"));
        m_c.indicator->show(IndicatorState::notice(QStringLiteral("No transcription yet")));
        co_return;
    }
    // A blank newest entry gives the same notice as an empty history; older entries are not
    // searched for a text.
    if (entry->text.trimmed().isEmpty()) {
        m_c.indicator->show(IndicatorState::notice(QStringLiteral("No transcription yet")));
        co_return;
    }
    const QString text = entry->text;
    const bool aiProcessed = entry->aiProcessed;
    m_log.info(QStringLiteral("Private paste: pasting %1 chars"), qint64(TextUnits::graphemeCount(text)));
    // Passes false where a fresh delivery passes the copyToClipboard setting, so that setting has
    // no say here. Nothing is written to History either, so pasting again adds no second entry.
    auto pasting = m_c.paste->pasteWithOutcome(text, std::nullopt, false, std::chrono::milliseconds(1000));
    const PasteOutcome outcome = co_await pasting;
    if (isAborted())
        co_return;
    if (outcome.eventWasPosted())
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::done));
    else
        // The panel says what the entry is: a raw dictation is not offered as AI-processed.
        m_c.indicator->show(IndicatorState::result(text, aiProcessed));
}

// True means the item is gone. False covers no queue at all and a removal that failed; in the
// second case the failure is recorded on the item unless an abort came first.
QCoro::Task<bool> CaptureDelivery::removePendingOrRecordFailure(QUuid id, QString failure)
{
    if (!m_c.pending)
        co_return false;
    auto removing = m_c.pending->remove(id);
    const bool removed = co_await removing;
    if (isAborted() || removed)
        co_return removed;
    auto recording = m_c.pending->recordFailure(id, std::move(failure));
    co_await recording;
    co_return false;
}

void CaptureDelivery::reportQuality(const CaptureRecord& capture, const TranscriptionError& error,
    std::optional<qint64> durationMs, const std::optional<QString>& engine)
{
    const auto finding = TranscriptionQualityMapping::report(error);
    // Some errors map to no finding, and a capture without a recording ID cannot be named in a
    // report; both end silently.
    if (finding && capture.recordingID && m_c.quality)
        m_c.quality->report(*capture.recordingID, finding->category, finding->reason, durationMs, engine);
}

void CaptureDelivery::reportQuality(const CaptureRecord& capture, AdminTranscriptionQualityCategory category,
    const QString& reason, std::optional<qint64> durationMs, const std::optional<QString>& engine)
{
    if (m_c.quality && capture.recordingID)
        m_c.quality->report(*capture.recordingID, category, reason, durationMs, engine);
}

// --- summaries and notices ---

void CaptureDelivery::logSummary(const PipelineStopwatch& sw)
{
    const QString summary = sw.summary();
    m_log.info(QStringLiteral("%1"), summary);
    // The hook may be empty, and is looked at anew each time because it is the pipeline's own
    // object.
    if (m_onSummary)
        m_onSummary(summary);
}

// `asking` is passed on to the notice lookup, so a spoken question and a dictation can share this
// path.
void CaptureDelivery::handleTranscriptionError(const TranscriptionError& error, bool asking)
{
    const auto notice = TranscriptionErrorNotice::forError(error, asking);
    m_log.error(QStringLiteral("%1"), notice.logLine);
    m_c.indicator->show(notice.state);
    m_c.sounds->play(SoundFeedback::Cue::error);
}

void CaptureDelivery::showNoTranscriptionReceived(const CaptureRecord& capture)
{
    // Returns without notice or cue, leaving the indicator free for the save failure's own
    // message.
    if (capture.saveFailure)
        return;
    m_c.indicator->show(IndicatorState::notice(pipelineMessages::noTranscriptionReceived));
    m_c.sounds->play(SoundFeedback::Cue::cancelled);
}

} // namespace quorvik

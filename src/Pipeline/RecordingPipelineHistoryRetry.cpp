/*
 * Retries AI cleanup for one History entry, first on its saved text and, where that is unusable or
 * does not verify, on its stored recording. The text road calls VerifiedTextCleanup directly; the
 * audio road transcribes again and lets recoverableSpeechText decide what is usable. Usable text
 * goes to commitHistoryRetry, which replaces the entry only while it still holds the text the
 * retry began with. One id names both the History entry and its queued item, so a saved result
 * also clears the queue. The main method owns the state: processing once the early checks pass,
 * idle on the way out.
 */
#include "Audio/RecordingTranscoder.h"
#include "Pipeline/RecordingPipeline.h"
#include "Transcription/FillerWordsSettings.h"
#include "Transcription/VerifiedTextCleanup.h"
#include "Utilities/TextUnits.h"
#include "Vocabulary/VocabularyLocalStore.h"

#include <QFile>

namespace quorvik {

namespace {

// Hands back a copy, so the result stays usable after an await even if the queue has changed by
// then. No queue and no match look the same to the caller.
std::optional<PendingItem> pendingItem(const PendingTranscribing* pending, const QUuid& id)
{
    if (!pending)
        return std::nullopt;
    for (const PendingItem& item : pending->items())
        if (item.id == id)
            return item;
    return std::nullopt;
}

// A missing URL, a file that will not open and a zero-length file all give an empty array, which
// the caller treats as one case: nothing to transcribe.
QByteArray readRecording(const std::optional<QUrl>& url)
{
    if (!url)
        return {};
    // A URL without the file scheme is taken as a plain path: "/tmp/a.m4a" is not a local file to
    // QUrl, so toString() passes it on unchanged.
    QFile file(url->isLocalFile() ? url->toLocalFile() : url->toString());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QCoro::Task<> RecordingPipeline::transcribeHistoryRecording(QUuid id)
{
    // One run at a time. The checks down to the entry lookup come before setState, so leaving
    // early there needs no reset to idle.
    if (m_state != PipelineState::idle) {
        m_log.info(QStringLiteral("History re-transcribe ignored — pipeline is already active"));
        co_return;
    }
    if (!m_c.auth->isSignedIn()) {
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::signInRequired));
        m_c.sounds->play(SoundFeedback::Cue::error);
        co_return;
    }
    std::optional<ClipboardEntry> found;
    for (const ClipboardEntry& e : m_c.history->entries())
        if (e.id == id)
            found = e;
    // An unknown id or an entry that AI has already processed ends the retry with no message.
    if (!found || found->aiProcessed)
        co_return;
    // This copy is the baseline: commitHistoryRetry compares its text with the entry after the
    // awaits to notice an edit made meanwhile.
    const ClipboardEntry entry = *found;
    setState(PipelineState::processing);
    // Read once, before the first await, so the text cleanup and a following transcription work
    // with the same settings.
    const bool fillerWordsEnabled = FillerWordsSettings::isEnabled(*m_c.defaults);
    const QStringList fillerWords = FillerWordsSettings::words(*m_c.defaults);
    const QStringList keyterms = VocabularyLocalStore::keyterms(*m_c.defaults);
    const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
    const QPointer<RecordingPipeline> self(this);
    // Stays empty unless cleanup of the saved text was tried and did not verify; the missing-audio
    // branch uses that to choose its message.
    std::optional<VerifiedTextCleanupOutcome> lastOutcome;

    // A live draft kept in History is not what was said: cleaning it up would settle an
    // incomplete text as complete, so such an entry is always transcribed again.
    const std::optional<PendingItem> queued = pendingItem(m_c.pending, id);
    const bool draft = queued && queued->historyTextIsDraft;
    const QString savedText = entry.text.trimmed();
    if (!savedText.isEmpty() && !draft) {
        m_log.info(
            QStringLiteral("Retrying AI reframe on saved History transcript %1 (%2 chars) without re-transcribing"),
            idText, qint64(TextUnits::graphemeCount(savedText)));
        const CleanupRequest request(
            savedText, entry.sourceBundleID, std::nullopt, fillerWordsEnabled, fillerWords, keyterms, id, std::nullopt);
        auto cleaning = VerifiedTextCleanup::run(request, *m_c.cleanupFormatter);
        const VerifiedTextCleanupOutcome outcome = co_await cleaning;
        if (!self)
            co_return;
        if (outcome.kind == VerifiedTextCleanupOutcome::Kind::verified) {
            auto committing = commitHistoryRetry(id, entry, outcome.text);
            co_await committing;
            if (self)
                setState(PipelineState::idle);
            co_return;
        }
        m_log.error(QStringLiteral("History text reframe did not verify (%1) — re-transcribing the recording"),
            outcome.logCode());
        // No exit here: the recording gets its turn, and this outcome is reported only if there is
        // no audio to read.
        lastOutcome = outcome;
    }

    const QByteArray audio = readRecording(m_c.history->audioURL(id));
    if (audio.isEmpty()) {
        if (!lastOutcome) {
            m_log.error(QStringLiteral("History re-transcribe has no readable playback file"));
            m_c.indicator->show(IndicatorState::error(QStringLiteral("No recording to transcribe")));
            m_c.sounds->play(SoundFeedback::Cue::error);
        } else {
            auto keeping = keepHistoryRetryFailure(id, *lastOutcome);
            co_await keeping;
            if (!self)
                co_return;
        }
        setState(PipelineState::idle);
        co_return;
    }

    m_log.info(QStringLiteral("Re-transcribing History recording %1 (%2 bytes)"), idText, qint64(audio.size()));
    TranscriptionRequest request;
    request.audio = audio;
    // The format comes from the bytes, not from the file name; whatever is not recognised as WAV
    // is sent as m4a.
    request.audioFormat = RecordingTranscoder::sniff(audio) == RecordingTranscoder::Container::wav
        ? TranscriptionAudioFormat::wav
        : TranscriptionAudioFormat::m4a;
    request.appBundleID = entry.sourceBundleID;
    // With cleanup on, recoverableSpeechText returns either AI-verified text or an empty string,
    // so a raw transcript cannot reach the commit below.
    request.cleanupEnabled = true;
    request.fillerWordsEnabled = fillerWordsEnabled;
    request.fillerWords = fillerWords;
    request.vocabulary = keyterms;
    request.clientRecordingId = id;
    auto transcribing = m_c.transcription->transcribe(request);
    const auto response = co_await transcribing;
    if (!self)
        co_return;
    if (!response) {
        if (m_c.pending) {
            auto recording = m_c.pending->recordFailure(id, response.error().description());
            co_await recording;
            if (!self)
                co_return;
        }
        handleTranscriptionError(response.error(), false);
        setState(PipelineState::idle);
        co_return;
    }

    QString text;
    // A verified "no speech" or "no content" answer skips recovery and leaves the text empty,
    // which leads to the checks on the raw transcript below.
    if (!response->isVerifiedNoSpeech() && !response->hasVerifiedNoContentMetadata()) {
        auto recovering = recoverableSpeechText(*response, request, std::nullopt);
        text = co_await recovering;
        if (!self)
            co_return;
    }
    if (!text.isEmpty()) {
        auto committing = commitHistoryRetry(id, entry, text);
        co_await committing;
        if (self)
            setState(PipelineState::idle);
        co_return;
    }
    // An empty raw transcript means nothing was heard, so it counts as no speech and not as a
    // failed cleanup. The entry keeps its old text.
    if (response->raw.trimmed().isEmpty()) {
        if (m_c.quality)
            m_c.quality->report(id, AdminTranscriptionQualityCategory::noSpeech, QStringLiteral("empty_transcript"),
                std::nullopt, response->engine);
        m_c.indicator->show(IndicatorState::notice(QStringLiteral("No transcription received")));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
        setState(PipelineState::idle);
        co_return;
    }
    // Words came back but no cleaned version verified. The History text stays as it was and the
    // failure is noted.
    auto keeping = keepHistoryRetryFailure(id, VerifiedTextCleanupOutcome::rejected());
    co_await keeping;
    if (self)
        setState(PipelineState::idle);
}

// The arguments are taken by value because they are needed after suspension. State is left to the
// caller, which returns to idle once this is done.
QCoro::Task<> RecordingPipeline::commitHistoryRetry(QUuid id, ClipboardEntry entry, QString text)
{
    const QPointer<RecordingPipeline> self(this);
    // Only over the text the retry started from: an edit the user saved meanwhile stays.
    auto replacing = m_c.history->replaceIfTextIs(id, entry.text, text, entry.sourceBundleID, entry.windowName, true);
    const ClipboardHistoring::ConditionalReplace replaced = co_await replacing;
    if (!self)
        co_return;
    if (replaced == ClipboardHistoring::ConditionalReplace::textChanged) {
        m_log.info(QStringLiteral("History retry not saved — the entry was edited meanwhile; the edit stays"));
        co_return;
    }
    if (replaced == ClipboardHistoring::ConditionalReplace::failed) {
        m_c.indicator->show(IndicatorState::error(QStringLiteral("Couldn't save the transcription")));
        m_c.sounds->play(SoundFeedback::Cue::error);
        co_return;
    }
    m_log.info(QStringLiteral("History retry saved %1 verified chars"), qint64(TextUnits::graphemeCount(text)));
    // The queued item goes only after History has taken the text, so a failed save still leaves it
    // for another try. A failed removal is logged, and the retry still counts as done.
    if (pendingItem(m_c.pending, id)) {
        auto removing = m_c.pending->remove(id);
        const bool removed = co_await removing;
        if (!self)
            co_return;
        if (!removed)
            m_log.error(QStringLiteral("History retry succeeded, but its pending item could not be removed"));
    }
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::done));
}

// Touches the queue only if the id is still in it, and leaves the History entry alone.
QCoro::Task<> RecordingPipeline::keepHistoryRetryFailure(QUuid id, VerifiedTextCleanupOutcome outcome)
{
    m_log.error(QStringLiteral("History retry failed: %1"), outcome.logCode());
    if (pendingItem(m_c.pending, id)) {
        const QPointer<RecordingPipeline> self(this);
        auto recording = m_c.pending->recordFailure(id, outcome.failureMessage());
        co_await recording;
        if (!self)
            co_return;
    }
    m_c.indicator->show(IndicatorState::notice(QStringLiteral("AI reframe failed — kept in History")));
    m_c.sounds->play(SoundFeedback::Cue::error);
}

} // namespace quorvik

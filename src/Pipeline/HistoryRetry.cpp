#include "Pipeline/HistoryRetry.h"

#include "Transcription/FillerWordsSettings.h"
#include "Transcription/TranscriptionAnswerText.h"
#include "Transcription/TranscriptionAudioFormat.h"
#include "Transcription/VerifiedTextCleanup.h"
#include "Utilities/TextUnits.h"
#include "Vocabulary/VocabularyLocalStore.h"

#include <QFile>

namespace quorvik {

namespace {

std::optional<PendingItem> pendingItem(const PendingTranscribing* pending, const QUuid& id)
{
    if (!pending)
        return std::nullopt;
    for (const PendingItem& item : pending->items())
        if (item.id == id)
            return item;
    return std::nullopt;
}

QByteArray readRecording(const std::optional<QUrl>& url)
{
    if (!url)
        return {};
    QFile file(url->isLocalFile() ? url->toLocalFile() : url->toString());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString historyIdText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The request of a retry, its clean-up always asked for; the settings are read once,
// when the retry starts.
TranscriptionRequest historyRequest(const QUuid& id, const ClipboardEntry& entry, UserDefaults& defaults)
{
    TranscriptionRequest request;
    request.appBundleID = entry.sourceBundleID;
    request.cleanupEnabled = true;
    request.fillerWordsEnabled = FillerWordsSettings::isEnabled(defaults);
    request.fillerWords = FillerWordsSettings::words(defaults);
    request.vocabulary = VocabularyLocalStore::keyterms(defaults);
    request.clientRecordingId = id;
    return request;
}

} // namespace

HistoryRetry::HistoryRetry(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery)
    : m_c(collaborators)
    , m_delivery(std::move(delivery))
{
}

std::optional<ClipboardEntry> HistoryRetry::retriable(const QUuid& id) const
{
    std::optional<ClipboardEntry> found;
    for (const ClipboardEntry& e : m_c.history->entries())
        if (e.id == id)
            found = e;
    if (!found || found->aiProcessed)
        return std::nullopt;
    return found;
}

QCoro::Task<> HistoryRetry::run(QUuid id, ClipboardEntry entry)
{
    TranscriptionRequest request = historyRequest(id, entry, *m_c.defaults);
    auto cleaning = cleanUpSavedText(entry, request);
    const std::optional<VerifiedTextCleanupOutcome> outcome = co_await cleaning;
    if (isAborted())
        co_return;
    if (outcome && outcome->kind == VerifiedTextCleanupOutcome::Kind::verified) {
        auto committing = commit(id, entry, outcome->text);
        co_await committing;
        co_return;
    }
    if (outcome)
        m_log.error(QStringLiteral("History text reframe did not verify (%1) — re-transcribing the recording"),
            outcome->logCode());

    const QByteArray audio = readRecording(m_c.history->audioURL(id));
    if (audio.isEmpty()) {
        if (!outcome) {
            m_log.error(QStringLiteral("History re-transcribe has no readable playback file"));
            m_c.indicator->show(IndicatorState::error(QStringLiteral("No recording to transcribe")));
            m_c.sounds->play(SoundFeedback::Cue::error);
            co_return;
        }
        auto keeping = keepFailure(id, *outcome);
        co_await keeping;
        co_return;
    }
    request.audio = audio;
    request.audioFormat = TranscriptionAudioFormats::of(audio, TranscriptionAudioFormat::m4a);
    auto transcribing = retranscribe(id, std::move(entry), std::move(request));
    co_await transcribing;
}

QCoro::Task<std::optional<VerifiedTextCleanupOutcome>> HistoryRetry::cleanUpSavedText(
    ClipboardEntry entry, TranscriptionRequest settings)
{
    const QUuid id = *settings.clientRecordingId;
    // A live draft kept in History is not what was said: cleaning it up would settle an
    // incomplete text as complete, so such an entry is always transcribed again.
    const std::optional<PendingItem> queued = pendingItem(m_c.pending, id);
    const bool draft = queued && queued->historyTextIsDraft;
    const QString savedText = entry.text.trimmed();
    if (savedText.isEmpty() || draft)
        co_return std::nullopt;
    m_log.info(QStringLiteral("Retrying AI reframe on saved History transcript %1 (%2 chars) without re-transcribing"),
        historyIdText(id), qint64(TextUnits::graphemeCount(savedText)));
    const CleanupRequest request({ .text = savedText,
        .appBundleID = entry.sourceBundleID,
        .fillerWordsEnabled = settings.fillerWordsEnabled,
        .fillerWords = settings.fillerWords,
        .vocabulary = settings.vocabulary,
        .clientRecordingId = id });
    auto cleaning = VerifiedTextCleanup::run(request, *m_c.cleanupFormatter);
    const VerifiedTextCleanupOutcome outcome = co_await cleaning;
    co_return outcome;
}

QCoro::Task<> HistoryRetry::retranscribe(QUuid id, ClipboardEntry entry, TranscriptionRequest request)
{
    m_log.info(QStringLiteral("Re-transcribing History recording %1 (%2 bytes)"), historyIdText(id),
        qint64(request.audio.size()));
    auto transcribing = m_c.transcription->transcribe(request);
    const auto response = co_await transcribing;
    if (isAborted())
        co_return;
    if (!response) {
        if (m_c.pending) {
            auto recording = m_c.pending->recordFailure(id, response.error().description());
            co_await recording;
            if (isAborted())
                co_return;
        }
        m_delivery->handleTranscriptionError(response.error(), false);
        co_return;
    }

    QString text;
    if (!response->isVerifiedNoSpeech() && !response->hasVerifiedNoContentMetadata()) {
        auto recovering = TranscriptionAnswerText::recoverableSpeechText(
            { *response, request, std::nullopt }, *m_c.cleanupFormatter, m_log);
        text = co_await recovering;
        if (isAborted())
            co_return;
    }
    if (!text.isEmpty()) {
        auto committing = commit(id, entry, text);
        co_await committing;
        co_return;
    }
    if (response->raw.trimmed().isEmpty()) {
        if (m_c.quality)
            m_c.quality->report(id, AdminTranscriptionQualityCategory::noSpeech, QStringLiteral("empty_transcript"),
                std::nullopt, response->engine);
        m_c.indicator->show(IndicatorState::notice(QStringLiteral("No transcription received")));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
        co_return;
    }
    auto keeping = keepFailure(id, VerifiedTextCleanupOutcome::rejected());
    co_await keeping;
}

QCoro::Task<> HistoryRetry::commit(QUuid id, ClipboardEntry entry, QString text)
{
    // Only over the text the retry started from: an edit the user saved meanwhile stays.
    auto replacing = m_c.history->replaceIfTextIs(id, entry.text, text, entry.sourceBundleID, entry.windowName, true);
    const ClipboardHistoring::ConditionalReplace replaced = co_await replacing;
    if (isAborted())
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
    if (pendingItem(m_c.pending, id)) {
        auto removing = m_c.pending->remove(id);
        const bool removed = co_await removing;
        if (isAborted())
            co_return;
        if (!removed)
            m_log.error(QStringLiteral("History retry succeeded, but its pending item could not be removed"));
    }
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::done));
}

QCoro::Task<> HistoryRetry::keepFailure(QUuid id, VerifiedTextCleanupOutcome outcome)
{
    m_log.error(QStringLiteral("History retry failed: %1"), outcome.logCode());
    if (pendingItem(m_c.pending, id)) {
        auto recording = m_c.pending->recordFailure(id, outcome.failureMessage());
        co_await recording;
        if (isAborted())
            co_return;
    }
    m_c.indicator->show(IndicatorState::notice(QStringLiteral("AI reframe failed — kept in History")));
    m_c.sounds->play(SoundFeedback::Cue::error);
}

} // namespace quorvik

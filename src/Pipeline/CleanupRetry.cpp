#include "Pipeline/CleanupRetry.h"

#include "Transcription/FillerWordsSettings.h"
#include "Transcription/VerifiedTextCleanup.h"
#include "Vocabulary/VocabularyLocalStore.h"

namespace quorvik {

CleanupRetry::CleanupRetry(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery)
    : m_c(collaborators)
    , m_delivery(std::move(delivery))
{
}

QCoro::Task<> CleanupRetry::run(FailedCleanupOffer offer)
{
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::processing));
    const CleanupRequest request({ .text = offer.text,
        .appBundleID = offer.source,
        .fillerWordsEnabled = FillerWordsSettings::isEnabled(*m_c.defaults),
        .fillerWords = FillerWordsSettings::words(*m_c.defaults),
        .vocabulary = VocabularyLocalStore::keyterms(*m_c.defaults),
        .clientRecordingId = offer.historyID });
    auto cleaning = VerifiedTextCleanup::run(request, *m_c.cleanupFormatter);
    const VerifiedTextCleanupOutcome outcome = co_await cleaning;
    if (isAborted())
        co_return;
    const QString cleaned
        = outcome.kind == VerifiedTextCleanupOutcome::Kind::verified ? outcome.text.trimmed() : QString();
    if (cleaned.isEmpty()) {
        // The offer stays, so the prompt can be tried again.
        m_log.error(QStringLiteral("Reframe retry did not verify (%1)"), outcome.logCode());
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::cleanupFailed));
        m_c.sounds->play(SoundFeedback::Cue::error);
        co_return;
    }

    bool historyKept = false;
    if (offer.rawPastePosted) {
        auto replacing = replaceRawPaste(offer, cleaned);
        historyKept = co_await replacing;
    } else {
        auto delivering = m_delivery->finalizeDelivery(CaptureRecord {},
            { .text = cleaned,
                .attributionBundleID = offer.source,
                .aiProcessed = true,
                .quality = CaptureDelivery::DeliveryQualityReport::completed(true),
                .historyEntryID = offer.historyID });
        const CaptureDelivery::PasteDeliveryResult delivered = co_await delivering;
        historyKept = delivered.historyPersisted;
    }
    if (isAborted())
        co_return;
    if (offer.historyID && historyKept && m_c.pending) {
        auto dropping = dropQueuedCopy(*offer.historyID);
        co_await dropping;
        if (isAborted())
            co_return;
    }
    m_delivery->setFailedCleanupOffer(std::nullopt);
}

QCoro::Task<bool> CleanupRetry::replaceRawPaste(FailedCleanupOffer offer, QString cleaned)
{
    // The raw text is selected where the focus is now: only while the program it was
    // pasted into is still frontmost may that be the raw text.
    std::optional<QString> frontID;
    if (m_c.workspace)
        if (const auto front = m_c.workspace->frontmostApplication())
            frontID = front->id;
    std::optional<PasteOutcome> replaced;
    if (offer.source && frontID == offer.source) {
        auto replacing = m_c.paste->replacePastedText(offer.text, cleaned, m_delivery->copyToClipboard());
        replaced = co_await replacing;
        if (isAborted())
            co_return false;
    } else {
        m_log.info(QStringLiteral("Reframe retry: focus is in another application — showing the cleaned text"));
    }
    auto adding = m_delivery->addDictationToHistory(CaptureRecord {},
        { .text = cleaned,
            .attributionBundleID = offer.source,
            .aiProcessed = true,
            .historyEntryID = offer.historyID });
    const bool historyKept = co_await adding;
    if (isAborted())
        co_return false;
    if (replaced && replaced->eventWasPosted()) {
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::done));
    } else {
        if (replaced)
            m_log.error(QStringLiteral("Reframe retry could not replace the raw transcript"));
        m_c.indicator->show(IndicatorState::result(cleaned, true));
    }
    co_return historyKept;
}

QCoro::Task<> CleanupRetry::dropQueuedCopy(QUuid id)
{
    auto removing = m_c.pending->remove(id);
    const bool removed = co_await removing;
    if (isAborted() || removed)
        co_return;
    auto recording = m_c.pending->recordFailure(
        id, QStringLiteral("Reframe retry succeeded, but retained audio could not be removed"));
    co_await recording;
}

} // namespace quorvik

/*
 * Gives a dictation whose clean-up failed another try, working from the text kept in
 * m_failedCleanupOffer. The cleaned text either replaces the raw text pasted earlier or goes
 * through normal delivery, then the history entry is updated and the queued audio dropped. The
 * offer is cleared only once all this is through, so an attempt that does not verify leaves it in
 * place.
 */
#include "Pipeline/RecordingPipeline.h"
#include "Transcription/FillerWordsSettings.h"
#include "Transcription/VerifiedTextCleanup.h"
#include "Vocabulary/VocabularyLocalStore.h"

namespace quorvik {

QCoro::Task<> RecordingPipeline::retryFailedCleanup()
{
    if (!m_failedCleanupOffer)
        co_return;
    // The retry moves the shared state to processing and back to idle, which would disturb a
    // capture in progress.
    if (m_state != PipelineState::idle) {
        m_log.info(QStringLiteral("Reframe retry ignored — pipeline is already active"));
        co_return;
    }
    if (!m_c.auth->isSignedIn()) {
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::signInRequired));
        m_c.sounds->play(SoundFeedback::Cue::error);
        co_return;
    }
    // Offer and run are held locally because the members may be replaced during a wait. The shared
    // pointer keeps the run alive for the calls that take it by reference.
    const FailedCleanupOffer offer = *m_failedCleanupOffer;
    // The capture whose clean-up failed has ended: this runs under the run in place
    // between captures.
    const std::shared_ptr<CaptureRun> run = m_run;
    setState(PipelineState::processing);
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::processing));

    // Filler words and vocabulary are read from the settings as they are now, so a change made
    // since the dictation takes effect in the retry.
    const CleanupRequest request(offer.text, offer.source, std::nullopt, FillerWordsSettings::isEnabled(*m_c.defaults),
        FillerWordsSettings::words(*m_c.defaults), VocabularyLocalStore::keyterms(*m_c.defaults), offer.historyID,
        std::nullopt);
    const QPointer<RecordingPipeline> self(this);
    auto cleaning = VerifiedTextCleanup::run(request, *m_c.cleanupFormatter);
    const VerifiedTextCleanupOutcome outcome = co_await cleaning;
    if (!self)
        co_return;
    // Any outcome but verified becomes an empty string, so it shares the failure branch with a
    // verified text that holds only whitespace.
    const QString cleaned
        = outcome.kind == VerifiedTextCleanupOutcome::Kind::verified ? outcome.text.trimmed() : QString();
    if (cleaned.isEmpty()) {
        // The offer stays, so the prompt can be tried again.
        m_log.error(QStringLiteral("Reframe retry did not verify (%1)"), outcome.logCode());
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::cleanupFailed));
        m_c.sounds->play(SoundFeedback::Cue::error);
        setState(PipelineState::idle);
        co_return;
    }

    bool historyKept = false;
    if (offer.rawPastePosted) {
        // The raw text is selected where the focus is now: only while the program it was
        // pasted into is still frontmost may that be the raw text.
        std::optional<QString> frontID;
        if (m_c.workspace)
            if (const auto front = m_c.workspace->frontmostApplication())
                frontID = front->id;
        std::optional<PasteOutcome> replaced;
        // The source must be known first: two empty optionals compare equal, so an unknown source
        // and an unknown front program would otherwise pass as a match.
        if (offer.source && frontID == offer.source) {
            auto replacing = m_c.paste->replacePastedText(offer.text, cleaned, copyToClipboard());
            replaced = co_await replacing;
            if (!self)
                co_return;
        } else {
            m_log.info(QStringLiteral("Reframe retry: focus is in another application — showing the cleaned text"));
        }
        // History gets the cleaned text under the offer's ID whether or not the replacement on
        // screen worked.
        auto adding = addDictationToHistory(*run,
            { .text = cleaned,
                .attributionBundleID = offer.source,
                .aiProcessed = true,
                .historyEntryID = offer.historyID });
        historyKept = co_await adding;
        if (!self)
            co_return;
        // Done is shown only if the replacement was posted. Otherwise the card carries the cleaned
        // text, so the user can still get at it.
        if (replaced && replaced->eventWasPosted()) {
            m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::done));
        } else {
            if (replaced)
                m_log.error(QStringLiteral("Reframe retry could not replace the raw transcript"));
            m_c.indicator->show(IndicatorState::result(cleaned, true));
        }
    } else {
        auto delivering = finalizeDelivery(*run,
            { .text = cleaned,
                .attributionBundleID = offer.source,
                .aiProcessed = true,
                .quality = DeliveryQualityReport::completed(true),
                .historyEntryID = offer.historyID });
        const PasteDeliveryResult delivered = co_await delivering;
        if (!self)
            co_return;
        historyKept = delivered.historyPersisted;
    }

    // The history ID is also the ID of the queued item. The item is removed only after history
    // holds the cleaned text; if removal fails, it stays with the reason recorded.
    if (offer.historyID && historyKept && m_c.pending) {
        auto removing = m_c.pending->remove(*offer.historyID);
        const bool removed = co_await removing;
        if (!self)
            co_return;
        if (!removed) {
            auto recording = m_c.pending->recordFailure(
                *offer.historyID, QStringLiteral("Reframe retry succeeded, but retained audio could not be removed"));
            co_await recording;
            if (!self)
                co_return;
        }
    }
    // Also reached when history did not keep the text or the audio stayed queued, so the same
    // offer is not run twice.
    m_failedCleanupOffer.reset();
    setState(PipelineState::idle);
}

} // namespace quorvik

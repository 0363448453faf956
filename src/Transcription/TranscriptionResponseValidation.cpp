/*
 * Settles the verified verdicts first and compares text last: proven silence passes at once, a
 * proven empty result passes only if dropping the whole raw transcript fits the budget, and other
 * answers need both transcripts. Both comparisons go through withinBudgets, so they share one
 * measure. The order matters, since the later check on the empty verdicts would refuse the
 * verified ones too.
 */
#include "Transcription/TranscriptionResponseValidation.h"

#include "Integrity/TranscriptIntegrity.h"

namespace quorvik::TranscriptionResponseValidation {

namespace {

bool withinBudgets(const QString& raw, const QString& cleaned, const QStringList& ignoredWords,
    const QStringList& vocabulary, bool allowsWordCorrections)
{
    const auto cost = TranscriptIntegrity::measureEdit(raw, cleaned, ignoredWords, vocabulary, allowsWordCorrections);
    // An edit that yields no cost counts as over budget, so the answer is refused.
    return cost && cost->isWithinBudget();
}

} // namespace

bool accepts(const TranscriptionResponse& response, const TranscriptionRequest& request)
{
    if (response.isVerifiedNoSpeech())
        return true;
    if (response.hasVerifiedNoContentMetadata()) {
        // Nothing to deliver is right only when everything said was filler words.
        return request.cleanupEnabled && request.fillerWordsEnabled
            && withinBudgets(response.raw, QString(), request.fillerWords, request.vocabulary, true);
    }
    // An empty verdict that is not fully verified, or nothing to compare.
    if (response.noSpeech.value_or(false) || response.noContent.value_or(false))
        return false;
    if (response.raw.trimmed().isEmpty() || response.text.trimmed().isEmpty())
        return false;

    // With clean-up off these strict values stand: no word is ignored and no correction allowed.
    QStringList ignoredWords;
    bool allowsWordCorrections = false;
    if (request.cleanupEnabled) {
        // An absent flag counts as not verified, and a reason that is present refuses the answer
        // even when it is an empty string.
        if (!response.hasVerifiedAICompletion() || !response.integrityVerified.value_or(false)
            || response.integrityFailure || response.fallbackReason)
            return false;
        if (request.fillerWordsEnabled)
            ignoredWords = request.fillerWords;
        allowsWordCorrections = true;
    }
    return withinBudgets(response.raw, response.text, ignoredWords, request.vocabulary, allowsWordCorrections);
}

} // namespace quorvik::TranscriptionResponseValidation

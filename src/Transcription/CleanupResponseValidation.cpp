/*
 * Decides whether a clean-up answer may be used, by checking in turn the proof of normal
 * completion, the echoed input and the size of the edit. The first failing check names the reason.
 * The yes-or-no form only asks whether there was a reason, so the two can't disagree.
 */
#include "Transcription/CleanupResponseValidation.h"

#include "Integrity/TranscriptIntegrity.h"

namespace quorvik::CleanupResponseValidation {

namespace {

QStringList ignoredWords(const CleanupRequest& request)
{
    if (!request.fillerWordsEnabled())
        return {};
    if (!request.fillerWords().isEmpty())
        return request.fillerWords();
    // The switch is on but the request carries no words: these four stand in, not the longer list
    // of FillerWordsSettings.
    return { QStringLiteral("um"), QStringLiteral("uh"), QStringLiteral("like"), QStringLiteral("you know") };
}

} // namespace

std::optional<QString> validatedGeneratedText(const QString& text, const CleanupRequest& request)
{
    QString candidate = text.trimmed();
    const auto cost = TranscriptIntegrity::measureEdit(
        request.text(), candidate, ignoredWords(request), request.vocabulary().value_or(QStringList()), true);
    // An edit that could not be measured is refused just like one over budget.
    if (!cost || !cost->isWithinBudget())
        return std::nullopt;
    return candidate;
}

std::optional<CleanupRejectionReason> rejectionReason(const CleanupResponse& response, const CleanupRequest& request)
{
    if (!response.hasVerifiedAICompletion())
        return CleanupRejectionReason::aiProofMissing;
    if (response.raw.trimmed() != request.text().trimmed())
        return CleanupRejectionReason::rawMismatch;
    // Only pass or fail counts here; the trimmed candidate is dropped and response.text stays as
    // received.
    if (!validatedGeneratedText(response.text, request))
        return CleanupRejectionReason::integrity;
    return std::nullopt;
}

bool accepts(const CleanupResponse& response, const CleanupRequest& request)
{
    return !rejectionReason(response, request);
}

} // namespace quorvik::CleanupResponseValidation

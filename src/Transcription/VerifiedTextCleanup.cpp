/*
 * Awaits one clean-up and maps every ending to an outcome: an error becomes rejected, cancelled or
 * failed, and a response becomes verified only after passing all the checks in turn. Nothing from
 * a refused response is handed on.
 */
#include "Transcription/VerifiedTextCleanup.h"

#include "Backend/LogRedaction.h"
#include "Transcription/CleanupFormatting.h"
#include "Transcription/CleanupResponseValidation.h"

namespace quorvik::VerifiedTextCleanup {

QCoro::Task<VerifiedTextCleanupOutcome> run(
    CleanupRequest request, CleanupFormatting& formatter, HttpCancellation cancellation)
{
    // The request is not moved, because the checks below judge the response against it.
    const auto result = co_await formatter.cleanup(request, cancellation);
    if (!result) {
        const CleanupError& error = result.error();
        // Output that stopped short is a refusal, not a failure, so it carries no message or code.
        if (error.kind == CleanupError::Kind::incompleteOutput)
            co_return VerifiedTextCleanupOutcome::rejected();
        if (error.kind == CleanupError::Kind::cancelled)
            co_return VerifiedTextCleanupOutcome::cancelled();
        co_return VerifiedTextCleanupOutcome::failed(error.description(), LogRedaction::errorCode(error));
    }
    // A formatter that is not the cloud client may return what the cloud client would
    // have refused: check everything again.
    const CleanupResponse& response = *result;
    if (!CleanupResponseValidation::accepts(response, request) || !response.hasVerifiedAICompletion())
        co_return VerifiedTextCleanupOutcome::rejected();
    // The outcome takes the text returned here, not response.text itself.
    auto text = CleanupResponseValidation::validatedGeneratedText(response.text, request);
    if (!text)
        co_return VerifiedTextCleanupOutcome::rejected();
    co_return VerifiedTextCleanupOutcome::verified(std::move(*text));
}

} // namespace quorvik::VerifiedTextCleanup

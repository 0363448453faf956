/*
 * Picks the text that a batch answer can still give. With clean-up off it takes the first
 * non-empty of the delivered text, the raw transcript and the on-device text. With clean-up on it
 * takes the answer's own text only if that is proven complete, and otherwise sends the raw
 * transcript through a text-only clean-up whose result must verify. An empty string means that
 * nothing could be recovered.
 */
#include "Transcription/TranscriptionAnswerText.h"

#include "Transcription/CleanupRequest.h"
#include "Transcription/FillerWordRemover.h"
#include "Transcription/TranscriptionResponseValidation.h"
#include "Transcription/VerifiedTextCleanup.h"

namespace quorvik::TranscriptionAnswerText {

namespace {

QCoro::Task<QString> verifiedRawText(const UnusableAnswer& answer, CleanupFormatting& formatter, const Logger& log)
{
    const TranscriptionResponse& response = answer.response;
    const TranscriptionRequest& request = answer.request;
    const QString raw = response.raw.trimmed();
    if (raw.isEmpty())
        co_return QString();
    // The options come from the original request, so the second clean-up follows the choices made
    // at capture; only the text and the engine are the response's.
    CleanupRequest cleanup({ .text = raw,
        .appBundleID = request.appBundleID,
        .durationMs = request.durationMs,
        .fillerWordsEnabled = request.fillerWordsEnabled,
        .fillerWords = request.fillerWords,
        .vocabulary = request.vocabulary,
        .clientRecordingId = request.clientRecordingId,
        .engine = response.engine });
    auto running = VerifiedTextCleanup::run(std::move(cleanup), formatter);
    const VerifiedTextCleanupOutcome outcome = co_await running;
    switch (outcome.kind) {
    case VerifiedTextCleanupOutcome::Kind::verified:
        log.info(QStringLiteral("Recovered failed batch cleanup with a verified text-only cloud reframe"));
        co_return outcome.text;
    case VerifiedTextCleanupOutcome::Kind::rejected:
        log.error(
            QStringLiteral("Text-only cloud recovery did not verify; keeping the complete recording for recovery"));
        co_return QString();
    case VerifiedTextCleanupOutcome::Kind::failed:
        log.error(QStringLiteral("Text-only cloud recovery failed: %1"), outcome.code);
        co_return QString();
    // Gives an empty text like the two cases above, but without an error in the log, since giving
    // up is not a failure.
    case VerifiedTextCleanupOutcome::Kind::cancelled:
        co_return QString();
    }
    co_return QString();
}

} // namespace

QString deliveryText(const TranscriptionResponse& response, const TranscriptionRequest& request)
{
    const QString text = response.text.trimmed();
    if (!request.cleanupEnabled && request.fillerWordsEnabled)
        return FillerWordRemover::remove(text, request.fillerWords);
    return text;
}

QCoro::Task<QString> recoverableSpeechText(UnusableAnswer answer, CleanupFormatting& formatter, Logger log)
{
    const TranscriptionResponse& response = answer.response;
    const TranscriptionRequest& request = answer.request;
    if (!request.cleanupEnabled) {
        const QString delivered = deliveryText(response, request);
        if (!delivered.isEmpty())
            co_return delivered;
        // Reached also when filler removal left nothing of the delivered text; the raw transcript
        // gets the same removal before it counts.
        QString raw = response.raw.trimmed();
        if (request.fillerWordsEnabled)
            raw = FillerWordRemover::remove(raw, request.fillerWords);
        if (!raw.isEmpty())
            co_return raw;
        // The on-device text is used only with clean-up off, because it has not passed any
        // verification.
        co_return answer.fallbackSpeechText ? answer.fallbackSpeechText->trimmed() : QString();
    }
    const bool verified
        = answer.accepted ? *answer.accepted : TranscriptionResponseValidation::accepts(response, request);
    // Acceptance alone is not enough: an accepted answer whose AI step did not finish still goes
    // through the text-only clean-up.
    if (verified && response.hasVerifiedAICompletion())
        co_return deliveryText(response, request);
    // Passing `answer` by reference works because it lives in this coroutine's frame until the
    // await is over.
    auto cleaning = verifiedRawText(answer, formatter, log);
    QString text = co_await cleaning;
    co_return text;
}

} // namespace quorvik::TranscriptionAnswerText

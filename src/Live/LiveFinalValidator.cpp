/*
 * Decides what a live final is worth. The checks run from general to specific: the frame must
 * match the request and the streamed byte count, then a no-speech or no-content claim is either
 * proved or rejects the final, and only then is ordinary text considered. There a clean-up that
 * lacks any proof costs only the cleaned text, as the raw transcript is used instead.
 */
#include "Live/LiveFinalValidator.h"

#include "Integrity/TranscriptIntegrity.h"

namespace quorvik {

namespace {

// A flag is "true" when present and true, "false" when present and false; "not true"
// covers absent and false.
bool isTrue(const std::optional<bool>& flag)
{
    return flag == true;
}
bool isFalse(const std::optional<bool>& flag)
{
    return flag == false;
}

bool withinBudget(
    const QString& raw, const QString& cleaned, const QStringList& fillerWords, const QStringList& vocabulary)
{
    // An edit that cannot be measured counts as over budget.
    const auto cost = TranscriptIntegrity::measureEdit(raw, cleaned, fillerWords, vocabulary, true);
    return cost && cost->isWithinBudget();
}

// What no-speech and no-content finals share: the server claims nothing was cleaned and
// it checked that.
bool provesNothingToClean(const LiveFinalEnvelope& e)
{
    // The flags tested with isFalse must be present, so a server that leaves out ai_succeeded or
    // truncated proves nothing, while an absent safe_raw_fallback is accepted.
    return isFalse(e.ai_succeeded) && !isTrue(e.safe_raw_fallback) && isTrue(e.integrity_verified)
        && e.finish_reason == QStringLiteral("not_needed") && isFalse(e.truncated) && !e.integrity_failure
        && !e.fallback_reason;
}

} // namespace

std::optional<LiveValidatedFinal> LiveFinalValidator::validate(const LiveFinalEnvelope& e, qint64 expectedAudioBytes,
    bool cleanupRequested, const QStringList& fillerWords, const QStringList& vocabulary,
    std::optional<qint64> finalAfterFinalizeMs)
{
    // An absent audio_bytes compares unequal to every number, so it fails here like a wrong count.
    if (!cleanupRequested || e.type != QStringLiteral("final") || !isTrue(e.complete) || expectedAudioBytes < 0
        || e.audio_bytes != expectedAudioBytes || !e.transcript_revision || *e.transcript_revision < 0 || !e.text
        || !e.raw)
        return std::nullopt;

    // The trimmed copies serve the emptiness checks and the result; the edit budget is measured on
    // the untrimmed strings.
    const QString cleaned = e.text->trimmed();
    const QString raw = e.raw->trimmed();

    LiveValidatedFinal result;
    result.audioBytes = expectedAudioBytes;
    result.transcriptRevision = *e.transcript_revision;
    result.finishReason = e.finish_reason;
    result.serverDebug = e.debug;
    result.finalAfterFinalizeMs = finalAfterFinalizeMs;

    const bool noSpeech = isTrue(e.no_speech);
    const bool noContent = isTrue(e.no_content);
    if (noSpeech && noContent)
        return std::nullopt;

    if (noSpeech) {
        // Holds only when no audio was streamed: a no-speech claim after even one byte rejects the
        // final.
        if (expectedAudioBytes != 0 || !raw.isEmpty() || !cleaned.isEmpty() || !provesNothingToClean(e))
            return std::nullopt;
        result.outcome = LiveValidatedFinal::Outcome::noSpeech;
        return result;
    }

    if (noContent) {
        // Dropping the whole transcript is measured as an edit to an empty string, so raw text too
        // substantial for the budget cannot vanish as no content.
        if (expectedAudioBytes == 0 || raw.isEmpty() || !cleaned.isEmpty() || !provesNothingToClean(e)
            || !withinBudget(*e.raw, QString(), fillerWords, vocabulary))
            return std::nullopt;
        result.raw = raw;
        result.outcome = LiveValidatedFinal::Outcome::noContent;
        return result;
    }

    if (raw.isEmpty())
        return std::nullopt;
    result.raw = raw;
    // Unlike the two claims above, this needs the finish reason "stop" and ai_succeeded true.
    const bool cleanedProved = isTrue(e.ai_succeeded) && !isTrue(e.safe_raw_fallback) && isTrue(e.integrity_verified)
        && e.finish_reason == QStringLiteral("stop") && isFalse(e.truncated) && !e.integrity_failure
        && !e.fallback_reason && !(e.debug && isTrue(e.debug->model_truncated)) && !cleaned.isEmpty()
        && withinBudget(*e.raw, *e.text, fillerWords, vocabulary);
    if (cleanedProved) {
        result.text = cleaned;
        result.outcome = LiveValidatedFinal::Outcome::aiProcessed;
    } else {
        // The outcome keeps its default here, as only proved clean-ups are marked aiProcessed.
        result.text = raw;
    }
    return result;
}

std::optional<QString> LiveTimeoutSpeech::select(
    const std::optional<QString>& raw, const std::optional<QString>& text, const std::optional<QString>& partial)
{
    for (const auto* candidate : { &raw, &text, &partial }) {
        const QString trimmed = candidate->value_or(QString()).trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

} // namespace quorvik

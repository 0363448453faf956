/*
 * Decodes the server's answer and judges which of its claims hold together. An answer counts as
 * empty or as completed only when a whole set of fields agrees, so a missing or contradictory
 * field makes the verdict false. The two empty verdicts exclude each other.
 */
#include "Transcription/TranscriptionResponse.h"

#include "Backend/RecordingUploadFields.h"
#include "Utilities/StrictJsonReader.h"

namespace quorvik {

namespace {

// An absent flag counts as not set.
bool isTrue(const std::optional<bool>& flag)
{
    return flag.value_or(false);
}

// An absent flag does not count as false here: the server has to have said so.
bool isPresentAndFalse(const std::optional<bool>& flag)
{
    return flag.has_value() && !*flag;
}

// The rows both verified-empty verdicts share, after their own two.
bool verifiedEmptyFlags(const TranscriptionResponse& r)
{
    // `integrityVerified` must be true, while `aiSucceeded` and `truncated` must be sent as false;
    // leaving one out fails the check. An absent finishReason fails too, as an empty optional does
    // not equal a string.
    return isTrue(r.integrityVerified) && !r.integrityFailure && !r.fallbackReason && isPresentAndFalse(r.aiSucceeded)
        && r.finishReason == QStringLiteral("not_needed") && isPresentAndFalse(r.truncated) && !r.cleaned;
}

} // namespace

tl::expected<TranscriptionResponse, DecodingError> TranscriptionResponse::decode(const QByteArray& body)
{
    using namespace StrictJson;
    StrictJsonReader json(body);
    const QJsonObject& o = json.object();

    TranscriptionResponse r;
    // Reads in key order; the first failure is the answer's.
    json.take(r.text, requiredString(o, QStringLiteral("text"), {}));
    json.take(r.raw, requiredString(o, QStringLiteral("raw"), {}));
    json.take(r.engine, requiredString(o, QStringLiteral("engine"), {}));
    json.take(r.cleaned, requiredBool(o, QStringLiteral("cleaned"), {}));
    json.take(r.aiSucceeded, optionalBool(o, QStringLiteral("ai_succeeded"), {}));
    json.take(r.finishReason, optionalString(o, QStringLiteral("finish_reason"), {}));
    json.take(r.truncated, optionalBool(o, QStringLiteral("truncated"), {}));
    json.take(r.integrityVerified, optionalBool(o, QStringLiteral("integrity_verified"), {}));
    json.take(r.integrityFailure, optionalString(o, QStringLiteral("integrity_failure"), {}));
    json.take(r.fallbackReason, optionalString(o, QStringLiteral("fallback_reason"), {}));
    json.take(r.timeToTextMs, optionalInt64(o, QStringLiteral("timeToTextMs"), {}));
    json.take(r.noSpeech, optionalBool(o, QStringLiteral("no_speech"), {}));
    json.take(r.noContent, optionalBool(o, QStringLiteral("no_content"), {}));
    // Checked once after all the reads; a partly filled `r` is dropped here and does not reach the
    // caller.
    if (json.failed())
        return tl::unexpected(*json.failure());
    // These fields are read after the failure check and come back as a plain value, so they add no
    // decoding error of their own.
    const RecordingUploadFields upload = RecordingUploadFields::decode(o);
    r.retainRecording = upload.retainRecording;
    r.recordingUploadUrl = upload.recordingUploadUrl;
    r.recordingObjectKey = upload.recordingObjectKey;
    return r;
}

bool TranscriptionResponse::isVerifiedNoSpeech() const
{
    // With both flags true neither verdict holds, since each rules out the other's flag. Text or
    // raw made of whitespace alone counts as empty.
    return isTrue(noSpeech) && !isTrue(noContent) && verifiedEmptyFlags(*this) && text.trimmed().isEmpty()
        && raw.trimmed().isEmpty();
}

bool TranscriptionResponse::hasVerifiedNoContentMetadata() const
{
    // Here the raw transcript must not be blank: something was heard, but the delivered text is
    // empty.
    return !isTrue(noSpeech) && isTrue(noContent) && verifiedEmptyFlags(*this) && text.trimmed().isEmpty()
        && !raw.trimmed().isEmpty();
}

bool TranscriptionResponse::hasVerifiedAICompletion() const
{
    // "stop" with `truncated` left out is not a completion; the flag has to be present and false.
    return isTrue(aiSucceeded) && finishReason == QStringLiteral("stop") && isPresentAndFalse(truncated);
}

} // namespace quorvik

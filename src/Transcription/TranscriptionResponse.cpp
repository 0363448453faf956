#include "Transcription/TranscriptionResponse.h"

#include "Backend/RecordingUploadFields.h"
#include "Utilities/StrictJsonDecoding.h"

namespace quorvik {

namespace {

bool isTrue(const std::optional<bool>& flag)
{
    return flag.value_or(false);
}

bool isPresentAndFalse(const std::optional<bool>& flag)
{
    return flag.has_value() && !*flag;
}

// The rows both verified-empty verdicts share, after their own two.
bool verifiedEmptyFlags(const TranscriptionResponse& r)
{
    return isTrue(r.integrityVerified) && !r.integrityFailure && !r.fallbackReason && isPresentAndFalse(r.aiSucceeded)
        && r.finishReason == QStringLiteral("not_needed") && isPresentAndFalse(r.truncated) && !r.cleaned;
}

} // namespace

tl::expected<TranscriptionResponse, DecodingError> TranscriptionResponse::decode(const QByteArray& body)
{
    using namespace StrictJson;
    const auto object = parseObject(body);
    if (!object)
        return tl::unexpected(object.error());
    const QJsonObject& o = *object;

    TranscriptionResponse r;
    // Reads in key order; the first failure is the answer's.
    std::optional<DecodingError> failure;
    const auto take = [&failure](auto& field, auto result) {
        if (failure)
            return;
        if (result)
            field = std::move(*result);
        else
            failure = result.error();
    };
    take(r.text, requiredString(o, QStringLiteral("text"), {}));
    take(r.raw, requiredString(o, QStringLiteral("raw"), {}));
    take(r.engine, requiredString(o, QStringLiteral("engine"), {}));
    take(r.cleaned, requiredBool(o, QStringLiteral("cleaned"), {}));
    take(r.aiSucceeded, optionalBool(o, QStringLiteral("ai_succeeded"), {}));
    take(r.finishReason, optionalString(o, QStringLiteral("finish_reason"), {}));
    take(r.truncated, optionalBool(o, QStringLiteral("truncated"), {}));
    take(r.integrityVerified, optionalBool(o, QStringLiteral("integrity_verified"), {}));
    take(r.integrityFailure, optionalString(o, QStringLiteral("integrity_failure"), {}));
    take(r.fallbackReason, optionalString(o, QStringLiteral("fallback_reason"), {}));
    take(r.timeToTextMs, optionalInt64(o, QStringLiteral("timeToTextMs"), {}));
    take(r.noSpeech, optionalBool(o, QStringLiteral("no_speech"), {}));
    take(r.noContent, optionalBool(o, QStringLiteral("no_content"), {}));
    if (failure)
        return tl::unexpected(*failure);
    const RecordingUploadFields upload = RecordingUploadFields::decode(o);
    r.retainRecording = upload.retainRecording;
    r.recordingUploadUrl = upload.recordingUploadUrl;
    r.recordingObjectKey = upload.recordingObjectKey;
    return r;
}

bool TranscriptionResponse::isVerifiedNoSpeech() const
{
    return isTrue(noSpeech) && !isTrue(noContent) && verifiedEmptyFlags(*this) && text.trimmed().isEmpty()
        && raw.trimmed().isEmpty();
}

bool TranscriptionResponse::hasVerifiedNoContentMetadata() const
{
    return !isTrue(noSpeech) && isTrue(noContent) && verifiedEmptyFlags(*this) && text.trimmed().isEmpty()
        && !raw.trimmed().isEmpty();
}

bool TranscriptionResponse::hasVerifiedAICompletion() const
{
    return isTrue(aiSucceeded) && finishReason == QStringLiteral("stop") && isPresentAndFalse(truncated);
}

} // namespace quorvik

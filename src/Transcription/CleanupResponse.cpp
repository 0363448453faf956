#include "Transcription/CleanupResponse.h"

#include "Backend/RecordingUploadFields.h"
#include "Utilities/StrictJsonDecoding.h"

namespace quorvik {

tl::expected<CleanupResponse, DecodingError> CleanupResponse::decode(const QByteArray& body)
{
    using namespace StrictJson;
    const auto object = parseObject(body);
    if (!object)
        return tl::unexpected(object.error());
    const QJsonObject& o = *object;

    CleanupResponse r;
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
    take(r.cleaned, requiredBool(o, QStringLiteral("cleaned"), {}));
    take(r.aiSucceeded, optionalBool(o, QStringLiteral("ai_succeeded"), {}));
    take(r.finishReason, optionalString(o, QStringLiteral("finish_reason"), {}));
    take(r.truncated, optionalBool(o, QStringLiteral("truncated"), {}));
    if (failure)
        return tl::unexpected(*failure);

    const RecordingUploadFields upload = RecordingUploadFields::decode(o);
    r.retainRecording = upload.retainRecording;
    r.recordingUploadUrl = upload.recordingUploadUrl;
    r.recordingObjectKey = upload.recordingObjectKey;
    r.timeToTextMs = CleanupServerTrace::lenientInteger(o, QStringLiteral("timeToTextMs"));
    r.integrityVerified = decodeLenientBool(o, QStringLiteral("integrity_verified"));
    r.noContent = decodeLenientBool(o, QStringLiteral("no_content"));
    r.traceId = CleanupServerTrace::readTraceId(o);
    return r;
}

bool CleanupResponse::hasVerifiedAICompletion() const
{
    return aiSucceeded.value_or(false) && finishReason == QStringLiteral("stop") && truncated.has_value()
        && !*truncated;
}

} // namespace quorvik

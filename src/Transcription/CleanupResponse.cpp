/*
 * Reads a clean-up answer in two passes: first the fields that can fail the decode, then the
 * extras that cannot. hasVerifiedAICompletion() judges the decoded fields afterwards.
 */
#include "Transcription/CleanupResponse.h"

#include "Backend/RecordingUploadFields.h"
#include "Utilities/StrictJsonReader.h"

namespace quorvik {

tl::expected<CleanupResponse, DecodingError> CleanupResponse::decode(const QByteArray& body)
{
    using namespace StrictJson;
    StrictJsonReader json(body);
    const QJsonObject& o = json.object();

    CleanupResponse r;
    json.take(r.text, requiredString(o, QStringLiteral("text"), {}));
    json.take(r.raw, requiredString(o, QStringLiteral("raw"), {}));
    json.take(r.cleaned, requiredBool(o, QStringLiteral("cleaned"), {}));
    json.take(r.aiSucceeded, optionalBool(o, QStringLiteral("ai_succeeded"), {}));
    json.take(r.finishReason, optionalString(o, QStringLiteral("finish_reason"), {}));
    json.take(r.truncated, optionalBool(o, QStringLiteral("truncated"), {}));
    // Leaving here means the extras are read only from an answer whose main fields are sound.
    // Nothing below can return an error, so a problem in an extra does not cost the user the text.
    if (json.failed())
        return tl::unexpected(*json.failure());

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
    // Absent fields count against the answer: a missing ai_succeeded is taken as false, an empty
    // finishReason never equals "stop", and truncated must be present and false.
    return aiSucceeded.value_or(false) && finishReason == QStringLiteral("stop") && truncated.has_value()
        && !*truncated;
}

} // namespace quorvik

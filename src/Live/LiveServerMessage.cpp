/*
 * Turns one JSON frame into a flat LiveServerMessage. decodeFrame() takes text through a UTF-16
 * check, the strict parse and decode(), and reduces a failure in any of them to nothing, while
 * decode() itself reports the error. frameText() turns a binary frame's bytes into the kind of
 * text decodeFrame() takes.
 */
#include "Live/LiveServerMessage.h"

#include "Backend/RecordingUploadFields.h"
#include "Live/LiveFinalEnvelope.h"
#include "Live/LiveFrameReader.h"
#include "Utilities/StrictJsonDecoding.h"

namespace quorvik {

tl::expected<LiveServerMessage, DecodingError> LiveServerMessage::decode(const QJsonObject& object)
{
    // Decoded first, so an error in the envelope is reported ahead of one in "message" or "code".
    auto envelope = LiveFinalEnvelope::decode(object);
    if (!envelope)
        return tl::unexpected(envelope.error());
    const auto message = StrictJson::optionalString(object, QStringLiteral("message"), {});
    if (!message)
        return tl::unexpected(message.error());
    const auto code = StrictJson::optionalString(object, QStringLiteral("code"), {});
    if (!code)
        return tl::unexpected(code.error());
    // This gives a plain value with no error to test, so the retention members cannot fail the
    // frame.
    const RecordingUploadFields upload = RecordingUploadFields::decode(object);

    // Copied member by member: a field added to both structs stays at its default until it gets a
    // line here.
    LiveServerMessage decoded;
    decoded.type = envelope->type;
    decoded.text = envelope->text;
    decoded.raw = envelope->raw;
    decoded.message = *message;
    decoded.code = *code;
    decoded.complete = envelope->complete;
    decoded.ai_succeeded = envelope->ai_succeeded;
    decoded.safe_raw_fallback = envelope->safe_raw_fallback;
    decoded.audio_bytes = envelope->audio_bytes;
    decoded.transcript_revision = envelope->transcript_revision;
    decoded.finish_reason = envelope->finish_reason;
    decoded.integrity_verified = envelope->integrity_verified;
    decoded.integrity_failure = envelope->integrity_failure;
    decoded.fallback_reason = envelope->fallback_reason;
    decoded.truncated = envelope->truncated;
    decoded.no_speech = envelope->no_speech;
    decoded.no_content = envelope->no_content;
    decoded.debug = envelope->debug;
    decoded.retainRecording = upload.retainRecording;
    decoded.recordingUploadUrl = upload.recordingUploadUrl;
    decoded.recordingObjectKey = upload.recordingObjectKey;
    return decoded;
}

std::optional<LiveServerMessage> LiveServerMessage::decodeFrame(const QString& text)
{
    // Checked before toUtf8(), which would replace an unpaired surrogate and let altered text
    // through to the parser.
    if (!text.isValidUtf16())
        return std::nullopt;
    const auto object = StrictJson::parseObject(text.toUtf8());
    if (!object)
        return std::nullopt;
    auto message = decode(*object);
    if (!message)
        return std::nullopt;
    return std::move(*message);
}

std::optional<QString> LiveServerMessage::frameText(const QByteArray& bytes)
{
    // Read as a text frame's bytes are, so the same bytes decode alike in either frame.
    return LiveFrameReader::strictUtf8(bytes);
}

} // namespace quorvik

/*
 * Builds the envelope of a final by two routes: copying a server message that is already decoded,
 * or strictly decoding a JSON object. The strict route collects the flat members first and the
 * nested debug object last, and hands out an envelope only when all of them decoded.
 */
#include "Live/LiveFinalEnvelope.h"

#include "Live/LiveServerMessage.h"
#include "Utilities/StrictJsonDecoding.h"

namespace quorvik {

LiveFinalEnvelope LiveFinalEnvelope::from(const LiveServerMessage& m)
{
    // The values are matched to the fields by position, so this list must follow the declaration
    // order in the struct. Swapping neighbours of the same type, such as text and raw, would still
    // compile.
    return LiveFinalEnvelope { m.type, m.text, m.raw, m.complete, m.ai_succeeded, m.safe_raw_fallback, m.audio_bytes,
        m.transcript_revision, m.finish_reason, m.debug, m.integrity_verified, m.integrity_failure, m.fallback_reason,
        m.truncated, m.no_speech, m.no_content };
}

tl::expected<LiveFinalEnvelope, DecodingError> LiveFinalEnvelope::decode(const QJsonObject& object)
{
    LiveFinalEnvelope envelope;
    std::optional<DecodingError> failure;
    // Keeps the first error and ignores every result after it, so the order of the calls below
    // decides which of several bad members is reported. The later members are still parsed, since
    // the arguments are evaluated before the check.
    const auto read = [&](auto& field, const auto& result) {
        if (failure)
            return;
        if (result)
            field = *result;
        else
            failure = result.error();
    };
    const auto string = [&](const char* key) { return StrictJson::optionalString(object, QLatin1String(key), {}); };
    const auto integer = [&](const char* key) { return StrictJson::optionalInt64(object, QLatin1String(key), {}); };
    const auto boolean = [&](const char* key) { return StrictJson::optionalBool(object, QLatin1String(key), {}); };

    read(envelope.type, StrictJson::requiredString(object, QStringLiteral("type"), {}));
    read(envelope.text, string("text"));
    read(envelope.raw, string("raw"));
    read(envelope.complete, boolean("complete"));
    read(envelope.ai_succeeded, boolean("ai_succeeded"));
    read(envelope.safe_raw_fallback, boolean("safe_raw_fallback"));
    read(envelope.audio_bytes, integer("audio_bytes"));
    read(envelope.transcript_revision, integer("transcript_revision"));
    read(envelope.finish_reason, string("finish_reason"));
    read(envelope.integrity_verified, boolean("integrity_verified"));
    read(envelope.integrity_failure, string("integrity_failure"));
    read(envelope.fallback_reason, string("fallback_reason"));
    read(envelope.truncated, boolean("truncated"));
    read(envelope.no_speech, boolean("no_speech"));
    read(envelope.no_content, boolean("no_content"));
    if (failure)
        return tl::unexpected(*failure);

    const QString debugKey = QStringLiteral("debug");
    const auto debugObject = StrictJson::optionalObject(object, debugKey, {});
    if (!debugObject)
        return tl::unexpected(debugObject.error());
    // The outer layer held an error or a success; this inner one is empty when there is no debug
    // object, and the field then stays unset. The key is passed along as the path of the nested
    // members.
    if (*debugObject) {
        auto debug = LiveServerDebug::decode(**debugObject, { debugKey });
        if (!debug)
            return tl::unexpected(debug.error());
        envelope.debug = std::move(*debug);
    }
    return envelope;
}

} // namespace quorvik

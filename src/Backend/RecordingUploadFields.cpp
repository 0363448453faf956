/*
 * Reads the retain flag and two upload strings out of one JSON answer, each on its own, so a bad
 * or missing field becomes false or nothing without touching the others.
 */
#include "Backend/RecordingUploadFields.h"

#include "Utilities/JsonDecoding.h"

namespace quorvik {

bool RecordingUploadFields::decodeRetainFlag(const QJsonObject& object, const QString& key)
{
    return decodeLenientBool(object, key).value_or(false);
}

std::optional<QString> RecordingUploadFields::decodeUploadField(const QJsonObject& object, const QString& key)
{
    const std::optional<QString> value = decodeLenientString(object, key);
    if (!value)
        return std::nullopt;
    QString trimmed = value->trimmed();
    // The test follows the trim, so a string of spaces becomes nothing, while " a b " is kept as
    // "a b".
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

RecordingUploadFields RecordingUploadFields::decode(const QJsonObject& object)
{
    return { decodeRetainFlag(object), decodeUploadField(object, QStringLiteral("recordingUploadUrl")),
        decodeUploadField(object, QStringLiteral("recordingObjectKey")) };
}

} // namespace quorvik

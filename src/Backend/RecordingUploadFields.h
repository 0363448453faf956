#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorvik {

// The server's request to keep a recording and upload it ("retainRecording",
// "recordingUploadUrl", "recordingObjectKey"), read the same lenient way from every
// answer that carries it: a wrong type never fails the answer around it.
struct RecordingUploadFields {
    bool retainRecording = false;
    std::optional<QString> recordingUploadUrl;
    std::optional<QString> recordingObjectKey;

    bool operator==(const RecordingUploadFields&) const = default;

    // True only for JSON true; anything else, or nothing, is false.
    static bool decodeRetainFlag(const QJsonObject& object, const QString& key = QStringLiteral("retainRecording"));
    // An optional string: a missing key, a null or another type gives nothing; a string
    // is trimmed of white space and line breaks and gives nothing when blank.
    static std::optional<QString> decodeUploadField(const QJsonObject& object, const QString& key);
    // All three under their usual keys.
    static RecordingUploadFields decode(const QJsonObject& object);
};

} // namespace quorvik

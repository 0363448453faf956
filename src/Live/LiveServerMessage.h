#pragma once

#include "Live/LiveServerDebug.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorvik {

// One frame from the live transcription server; "type" says what it means ("prepared",
// "pong", "ready", "partial", "raw", "final", "error"), and each kind reads only some
// of the members.
struct LiveServerMessage {
    QString type;
    std::optional<QString> text;
    std::optional<QString> raw;
    std::optional<QString> message; // decoded, never used
    std::optional<QString> code;
    std::optional<bool> complete;
    std::optional<bool> ai_succeeded;
    std::optional<bool> safe_raw_fallback;
    std::optional<qint64> audio_bytes;
    std::optional<qint64> transcript_revision;
    std::optional<QString> finish_reason;
    std::optional<bool> integrity_verified;
    std::optional<QString> integrity_failure;
    std::optional<QString> fallback_reason;
    std::optional<bool> truncated;
    std::optional<bool> no_speech;
    std::optional<bool> no_content;
    std::optional<LiveServerDebug> debug;
    // Read leniently: a wrong type never fails the frame.
    bool retainRecording = false;
    std::optional<QString> recordingUploadUrl;
    std::optional<QString> recordingObjectKey;

    bool operator==(const LiveServerMessage&) const = default;

    // The strict members as LiveFinalEnvelope::decode reads them, "message" and "code"
    // strictly too, the retention members leniently.
    [[nodiscard]] static tl::expected<LiveServerMessage, DecodingError> decode(const QJsonObject& object);

    // One text frame as the client reads it: valid UTF-16 holding one JSON object that
    // decodes; nothing otherwise.
    static std::optional<LiveServerMessage> decodeFrame(const QString& text);
    // The text of a binary frame: strict UTF-8, nothing when a byte is invalid, every
    // character kept, as in a text frame.
    static std::optional<QString> frameText(const QByteArray& bytes);
};

} // namespace quorvik

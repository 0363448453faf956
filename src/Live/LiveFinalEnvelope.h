#pragma once

#include "Live/LiveServerDebug.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorvik {

struct LiveServerMessage;

// A "final" frame as the live client keeps it: every member of the frame but "message",
// "code" and the three retention members, which the client keeps itself.
struct LiveFinalEnvelope {
    QString type;
    std::optional<QString> text;
    std::optional<QString> raw;
    std::optional<bool> complete;
    std::optional<bool> ai_succeeded;
    std::optional<bool> safe_raw_fallback;
    std::optional<qint64> audio_bytes;
    std::optional<qint64> transcript_revision;
    std::optional<QString> finish_reason;
    std::optional<LiveServerDebug> debug;
    std::optional<bool> integrity_verified;
    std::optional<QString> integrity_failure;
    std::optional<QString> fallback_reason;
    std::optional<bool> truncated;
    std::optional<bool> no_speech;
    std::optional<bool> no_content;

    bool operator==(const LiveFinalEnvelope&) const = default;

    static LiveFinalEnvelope from(const LiveServerMessage& message);
    // "type" is required, the rest optional (null is absent); a wrongly typed member,
    // inside "debug" too, fails; members not listed here are ignored.
    [[nodiscard]] static tl::expected<LiveFinalEnvelope, DecodingError> decode(const QJsonObject& object);
};

} // namespace quorvik

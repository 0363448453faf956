#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace quorvik {

// What the clean-up function's answer says about its own processing, read from the
// body of every HTTP answer whatever its status. No field can fail the reading: a
// wrong type is absent, a trace id that is not a token is absent, and a failure code
// that is not a token becomes "other". Only short tokens ever reach the log.
struct CleanupServerTrace {
    std::optional<std::int64_t> timeToTextMs; // "timeToTextMs"
    std::optional<QString> traceId; // "traceId", else "trace_id"
    std::optional<QString> fallbackReason; // "fallback_reason"
    std::optional<QString> failure; // "cleanup_failure", else "integrity_failure"
    std::optional<bool> integrityVerified; // "integrity_verified"
    std::optional<bool> noContent; // "no_content"

    bool operator==(const CleanupServerTrace&) const = default;

    // The trace of a body; the empty trace when the body is not a JSON object.
    static CleanupServerTrace parse(const QByteArray& body);
    static CleanupServerTrace decode(const QJsonObject& object);

    // Not empty, at most 64 scalars, each an ASCII letter or digit or one of `punctuation`.
    static bool isToken(const QString& text, QStringView punctuation);
    // The trace-id rule: the string under "traceId" when it is a token with "-" as its
    // only punctuation, else the same reading of "trace_id", else nothing.
    static std::optional<QString> readTraceId(const QJsonObject& object);
    // A whole number of the 64-bit range, else nothing (a fraction or a numeric string too).
    static std::optional<std::int64_t> lenientInteger(const QJsonObject& object, const QString& key);
};

} // namespace quorvik

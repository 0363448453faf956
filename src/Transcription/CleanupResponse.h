#pragma once

#include "Transcription/CleanupCallTrace.h"
#include "Utilities/JsonDecoding.h"

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>

namespace quorvik {

// The backend's answer to one clean-up. "text", "raw" and "cleaned" are required,
// the three generation fields strict (a wrong type fails the answer); the rest are
// lenient (a wrong type is absent, or false for the retain flag). Only read, never
// written; the on-device clean-up builds its answers field by field.
struct CleanupResponse {
    QString text; // "text": the cleaned-up text
    QString raw; // "raw": the text the backend says it cleaned up
    bool cleaned = false; // "cleaned": whether it changed anything
    std::optional<bool> aiSucceeded; // "ai_succeeded"
    std::optional<QString> finishReason; // "finish_reason"
    std::optional<bool> truncated; // "truncated"
    bool retainRecording = false; // "retainRecording"
    std::optional<QString> recordingUploadUrl; // "recordingUploadUrl"
    std::optional<QString> recordingObjectKey; // "recordingObjectKey"
    std::optional<std::int64_t> timeToTextMs; // "timeToTextMs"
    std::optional<bool> integrityVerified; // "integrity_verified"
    std::optional<bool> noContent; // "no_content"
    std::optional<QString> traceId; // "traceId", else "trace_id"; tokens only
    // Not part of the answer: the trace of the call that produced an accepted answer.
    std::optional<CleanupCallTrace> callTrace;

    bool operator==(const CleanupResponse&) const = default;

    [[nodiscard]] static tl::expected<CleanupResponse, DecodingError> decode(const QByteArray& body);

    // "ai_succeeded" true, "finish_reason" exactly "stop" and "truncated" present and false.
    bool hasVerifiedAICompletion() const;
};

} // namespace quorvik

#pragma once

#include "Utilities/JsonDecoding.h"

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>

namespace quorvik {

// The backend's answer to one batch transcription, in its own key names (snake and
// camel case mixed). It is only read, never written. Whether it may be used is
// TranscriptionResponseValidation's call.
struct TranscriptionResponse {
    QString text; // "text": the transcript to deliver (the cleaned one when `cleaned`)
    QString raw; // "raw": the recogniser's transcript before clean-up
    QString engine; // "engine"
    bool cleaned = false; // "cleaned"
    std::optional<bool> aiSucceeded; // "ai_succeeded"
    std::optional<QString> finishReason; // "finish_reason"
    std::optional<bool> truncated; // "truncated"
    std::optional<bool> integrityVerified; // "integrity_verified"
    std::optional<QString> integrityFailure; // "integrity_failure"
    std::optional<QString> fallbackReason; // "fallback_reason"
    std::optional<std::int64_t> timeToTextMs; // "timeToTextMs"
    std::optional<bool> noSpeech; // "no_speech"
    std::optional<bool> noContent; // "no_content"
    // The server's request to keep and upload the recording; read leniently.
    bool retainRecording = false; // "retainRecording"
    std::optional<QString> recordingUploadUrl; // "recordingUploadUrl"
    std::optional<QString> recordingObjectKey; // "recordingObjectKey"

    bool operator==(const TranscriptionResponse&) const = default;

    // A missing required key, or any present value of the wrong JSON type, fails the
    // answer, except for the three lenient upload keys, which never do.
    [[nodiscard]] static tl::expected<TranscriptionResponse, DecodingError> decode(const QByteArray& body);

    // The server proved the recording held no speech.
    bool isVerifiedNoSpeech() const;
    // The server proved the recording held speech but nothing to deliver.
    bool hasVerifiedNoContentMetadata() const;
    // The server's clean-up ran to a normal end.
    bool hasVerifiedAICompletion() const;
};

} // namespace quorvik

#pragma once

#include "Audio/MicCaptureError.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace quorvik {

// What the system recogniser's capture hands back when it finishes.
struct AppleSpeechStopResult {
    QString text; // the final text
    bool receivedFinal = false;
    bool recognitionFailed = false;
    bool sawWords = false; // some partial result had words
    QString lastHypothesis; // the most complete partial seen
    std::optional<MicCaptureError> captureFailure;
    QByteArray retainedPCM; // the capture's audio, 16 kHz mono 16-bit
    std::optional<qint64> recognitionMs;
};

// How Parakeet's one transcription of a capture ended.
struct ParakeetTranscription {
    enum class Outcome { transcribed, failed, timedOut, skipped };
    Outcome outcome = Outcome::skipped;
    QString text; // only for `transcribed`
};

// What Parakeet's capture knows of speech in the audio, with or without text.
struct ParakeetSpeechEvidence {
    qint64 voicedSamples = 0;
};

// What the Parakeet capture hands back when it finishes.
struct ParakeetStopResult {
    ParakeetTranscription transcription;
    ParakeetSpeechEvidence speech;
    std::optional<MicCaptureError> captureFailure;
    QByteArray retainedPCM; // 16 kHz mono 16-bit
    std::optional<qint64> recognitionMs;
};

// The end of one on-device capture, one case per engine.
struct OnDeviceStopResult {
    std::variant<AppleSpeechStopResult, ParakeetStopResult> payload;

    const std::optional<MicCaptureError>& captureFailure() const
    {
        return std::visit(
            [](const auto& result) -> const std::optional<MicCaptureError>& { return result.captureFailure; }, payload);
    }
};

} // namespace quorvik

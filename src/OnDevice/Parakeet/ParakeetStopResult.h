#pragma once

#include "Audio/MicCaptureError.h"
#include "OnDevice/Parakeet/ParakeetTranscription.h"
#include "OnDevice/ParakeetSpeechEvidence.h"

#include <QByteArray>

#include <optional>

namespace quorvik {

// What the Parakeet capture hands back when it finishes.
struct ParakeetStopResult {
    ParakeetTranscription transcription;
    ParakeetSpeechEvidence speech;
    std::optional<MicCaptureError> captureFailure;
    // The whole recording, 16 kHz mono signed 16-bit little-endian; empty when nothing
    // was recorded or the capture was cancelled.
    QByteArray retainedPCM;
    // Time spent in the transcription at stop, the wait up to the budget included;
    // absent when none ran.
    std::optional<qint64> recognitionMs;
};

} // namespace quorvik

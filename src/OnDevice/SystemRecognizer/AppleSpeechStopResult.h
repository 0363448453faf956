#pragma once

#include "Audio/MicCaptureError.h"
#include "OnDevice/ParakeetSpeechEvidence.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvik {

// What the system recogniser's capture hands back when it finishes: its finals and the
// flags that decide whether they can stand as the capture's text, and the whole
// recording for the cloud when they cannot.
struct AppleSpeechStopResult {
    QString text; // every final, joined in arrival order, not normalised
    // Finalisation completed: the results ended normally, finalising neither failed nor
    // timed out, and the capture was not cancelled.
    bool receivedFinal = false;
    bool recognitionFailed = false; // the results ended with an error
    bool sawWords = false; // some result, partial or final, was not blank
    QString lastHypothesis; // at stop: the finals joined with the pending partial
    std::optional<MicCaptureError> captureFailure;
    QByteArray retainedPCM; // the whole capture, 16 kHz mono 16-bit little-endian
    std::optional<qint64> recognitionMs; // from the start of finalisation; none without one
    // The voiced audio: the system recogniser misses quiet or unclear speech, so an
    // empty result of a capture with speech in it must not be taken as silence.
    ParakeetSpeechEvidence speech;

    bool operator==(const AppleSpeechStopResult&) const = default;
};

} // namespace quorvik

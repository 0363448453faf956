#pragma once

#include "Live/LiveServerDebug.h"

#include <QString>

#include <optional>

namespace quorvik {

// A live final that proved it covers exactly the streamed audio and that its text is
// either a verified clean-up or the provider's raw transcript. Only
// LiveFinalValidator::validate makes one.
//
// text is empty exactly for no speech and no content; for a raw fallback it equals raw
// and is not empty; raw is empty only for no speech.
struct LiveValidatedFinal {
    enum class Outcome {
        rawFallback, // the provider's raw transcript
        aiProcessed, // a verified clean-up
        noSpeech, // nothing was said
        noContent, // only what the clean-up removes was said
    };

    QString text; // trimmed: the cleaned transcript, the raw one, or empty
    QString raw; // trimmed
    qint64 audioBytes = 0;
    qint64 transcriptRevision = 0;
    std::optional<QString> finishReason;
    Outcome outcome = Outcome::rawFallback;
    std::optional<LiveServerDebug> serverDebug;
    std::optional<qint64> finalAfterFinalizeMs; // absent when the final came before any finalize

    bool aiProcessed() const { return outcome == Outcome::aiProcessed; }

    bool operator==(const LiveValidatedFinal&) const = default;
};

} // namespace quorvik

#pragma once

#include "Live/LiveServerDebug.h"

#include <QString>

#include <optional>

namespace quorvik {

// A live final that proved it covers exactly the streamed audio and that its text is
// either a verified clean-up or the provider's raw transcript. Only
// LiveFinalValidator::validate makes one.
//
// At most one of aiProcessed, noSpeech and noContent is true; text is empty exactly when
// noSpeech or noContent is; with none of them (a raw fallback) text equals raw and is not
// empty; raw is empty only for no speech.
struct LiveValidatedFinal {
    QString text; // trimmed: the cleaned transcript, the raw one, or empty
    QString raw; // trimmed
    qint64 audioBytes = 0;
    qint64 transcriptRevision = 0;
    std::optional<QString> finishReason;
    bool aiProcessed = false;
    bool safeRawFallback = false; // never set by the validator
    bool noSpeech = false;
    bool noContent = false;
    std::optional<LiveServerDebug> serverDebug;
    std::optional<qint64> finalAfterFinalizeMs; // absent when the final came before any finalize

    bool operator==(const LiveValidatedFinal&) const = default;
};

} // namespace quorvik

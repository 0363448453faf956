#pragma once

#include "Transcription/CleanupError.h"
#include "Transcription/CleanupFailureKind.h"

#include <QString>

#include <chrono>

namespace quorvik {

// Sorts a failed clean-up for the pipeline: worth one more attempt on the same
// transcript, refused for the account, cancelled, or neither; and gives its log code.
struct CleanupRetryPolicy {
    std::chrono::milliseconds maxRetriedAttempt { 5000 };

    static CleanupFailureKind classify(const CleanupError& error);
    // The short code of a failure; never any of its payload.
    static QString logCode(const CleanupError& error);

    // Transient, and the failed attempt took no longer than maxRetriedAttempt.
    bool shouldRetry(const CleanupError& error, std::chrono::nanoseconds attemptDuration) const;
};

} // namespace quorvik

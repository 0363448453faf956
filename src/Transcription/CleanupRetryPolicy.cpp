/*
 * Maps a clean-up error to the few kinds the caller acts on, and to a fixed code for the log.
 * Classification looks at the shared backend failure first and at the clean-up error's own kind
 * after that. The retry decision builds on it and adds a limit on how long the failed attempt
 * took.
 */
#include "Transcription/CleanupRetryPolicy.h"

namespace quorvik {

CleanupFailureKind CleanupRetryPolicy::classify(const CleanupError& error)
{
    using Kind = CleanupError::Kind;
    if (const BackendFailure* failure = error.backendFailure()) {
        using Shared = BackendFailure::Kind;
        switch (failure->kind) {
        case Shared::network:
            return CleanupFailureKind::transient;
        case Shared::unexpectedStatus:
            // Too many requests and server errors may pass by themselves: 429 and 503 are
            // transient, while 404 is other.
            return failure->status == 429 || (failure->status >= 500 && failure->status <= 599)
                ? CleanupFailureKind::transient
                : CleanupFailureKind::other;
        case Shared::decodingFailed:
            return CleanupFailureKind::badOutput;
        case Shared::notAuthenticated:
        case Shared::unauthorized:
        case Shared::usageLimitReached:
            return CleanupFailureKind::accountRefused;
        }
    }
    switch (error.kind) {
    case Kind::providerFailure:
        // Only this exact reason earns a retry; a missing or different one counts as bad output.
        return error.fallbackReason == QStringLiteral("cleanup_unavailable") ? CleanupFailureKind::transient
                                                                             : CleanupFailureKind::badOutput;
    case Kind::incompleteOutput:
        return CleanupFailureKind::badOutput;
    case Kind::cancelled:
        return CleanupFailureKind::cancelled;
    case Kind::backend:
    case Kind::other:
        return CleanupFailureKind::other;
    }
    // Reached only by a value outside the enum, since the switch returns for the listed kinds.
    return CleanupFailureKind::other;
}

QString CleanupRetryPolicy::logCode(const CleanupError& error)
{
    using Kind = CleanupError::Kind;
    switch (error.kind) {
    case Kind::backend:
        return error.backend.logCode();
    case Kind::providerFailure:
        return QStringLiteral("provider_failure");
    case Kind::incompleteOutput:
        return QStringLiteral("incomplete_output");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::other:
        return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

bool CleanupRetryPolicy::shouldRetry(const CleanupError& error, std::chrono::nanoseconds attemptDuration) const
{
    // The limit is inclusive: with the default, 5000 ms still allows a retry and one nanosecond
    // more does not.
    return classify(error) == CleanupFailureKind::transient && attemptDuration <= maxRetriedAttempt;
}

} // namespace quorvik

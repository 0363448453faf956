#include "Transcription/CleanupRetryPolicy.h"

namespace quorvik {

CleanupFailureKind CleanupRetryPolicy::classify(const CleanupError& error)
{
    using Kind = CleanupError::Kind;
    switch (error.kind) {
    case Kind::network:
        return CleanupFailureKind::transient;
    case Kind::unexpectedStatus:
        return error.status == 429 || (error.status >= 500 && error.status <= 599) ? CleanupFailureKind::transient
                                                                                   : CleanupFailureKind::other;
    case Kind::providerFailure:
        return error.fallbackReason == QStringLiteral("cleanup_unavailable") ? CleanupFailureKind::transient
                                                                             : CleanupFailureKind::badOutput;
    case Kind::decodingFailed:
    case Kind::incompleteOutput:
        return CleanupFailureKind::badOutput;
    case Kind::notAuthenticated:
    case Kind::unauthorized:
    case Kind::usageLimitReached:
        return CleanupFailureKind::accountRefused;
    case Kind::cancelled:
        return CleanupFailureKind::cancelled;
    case Kind::other:
        return CleanupFailureKind::other;
    }
    return CleanupFailureKind::other;
}

QString CleanupRetryPolicy::logCode(const CleanupError& error)
{
    using Kind = CleanupError::Kind;
    switch (error.kind) {
    case Kind::providerFailure:
        return QStringLiteral("provider_failure");
    case Kind::decodingFailed:
        return QStringLiteral("decoding_failed");
    case Kind::network:
        return QStringLiteral("network");
    case Kind::unexpectedStatus:
        return QStringLiteral("http_") + QString::number(error.status);
    case Kind::notAuthenticated:
        return QStringLiteral("not_authenticated");
    case Kind::unauthorized:
        return QStringLiteral("unauthorized");
    case Kind::usageLimitReached:
        return QStringLiteral("usage_limit");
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
    return classify(error) == CleanupFailureKind::transient && attemptDuration <= maxRetriedAttempt;
}

} // namespace quorvik

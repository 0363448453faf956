/*
 * Maps the ways a clean-up call can fail onto one outcome value and gives each outcome the short
 * text that CleanupCallTrace puts in its log line. Transport errors and refused answers enter
 * through separate functions, because only a refused answer has a status to keep.
 */
#include "Transcription/CleanupCallOutcome.h"

namespace quorvik {

CleanupCallOutcome CleanupCallOutcome::transport(const NetworkError& error)
{
    switch (error.code) {
    case NetworkError::TimedOut:
        return of(Kind::timeout);
    case NetworkError::Cancelled:
        return of(Kind::cancelled);
    default:
        return of(Kind::network);
    }
}

CleanupCallOutcome CleanupCallOutcome::refusal(const BackendFailure& failure, std::optional<QString> fallbackReason)
{
    switch (failure.kind) {
    case BackendFailure::Kind::unauthorized:
        return of(Kind::unauthorized);
    case BackendFailure::Kind::usageLimitReached:
        return of(Kind::usageLimit);
    // The status number is kept for the remaining kinds, as they have no outcome of their own; the
    // two named above drop both it and the fallback reason.
    default:
        return http(failure.status, std::move(fallbackReason));
    }
}

QString CleanupCallOutcome::logValue() const
{
    switch (kind) {
    case Kind::rejected:
        return QStringLiteral("rejected:")
            + (reason ? CleanupRejectionReasons::rawValue(*reason) : QStringLiteral("unknown"));
    // Status 502 with the reason cleanup_unavailable gives "http_502:cleanup_unavailable"; without
    // a reason it is "http_502", with no colon.
    case Kind::http: {
        QString value = QStringLiteral("http_") + QString::number(status);
        if (fallbackReason)
            value += u':' + *fallbackReason;
        return value;
    }
    case Kind::accepted:
        return QStringLiteral("accepted");
    case Kind::decodeFailed:
        return QStringLiteral("decode_failed");
    case Kind::notAuthenticated:
        return QStringLiteral("not_authenticated");
    case Kind::encodeFailed:
        return QStringLiteral("encode_failed");
    case Kind::unauthorized:
        return QStringLiteral("unauthorized");
    case Kind::usageLimit:
        return QStringLiteral("usage_limit");
    case Kind::timeout:
        return QStringLiteral("timeout");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::network:
        return QStringLiteral("network");
    case Kind::noHTTPResponse:
        return QStringLiteral("no_http_response");
    }
    // Reached only if kind holds a value outside the enumerators.
    return {};
}

} // namespace quorvik

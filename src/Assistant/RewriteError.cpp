#include "Assistant/RewriteError.h"

#include "Backend/BackendErrorText.h"

namespace quorvik {

QString RewriteError::description() const
{
    switch (kind) {
    case Kind::providerFailure:
        return QStringLiteral("Rewrite failed: ") + message;
    case Kind::decodingFailed:
        return BackendErrorText::decoding(message);
    case Kind::network:
        return BackendErrorText::network(message);
    case Kind::unexpectedStatus:
        return BackendErrorText::unexpectedStatus(status);
    case Kind::notAuthenticated:
        return BackendErrorText::notSignedIn();
    case Kind::unauthorized:
        return BackendErrorText::sessionExpired();
    case Kind::usageLimitReached:
        return BackendErrorText::usageLimitReached();
    case Kind::cancelled:
        return QStringLiteral("Rewrite cancelled");
    case Kind::empty:
        return QStringLiteral("Rewrite produced no text");
    }
    return {};
}

QString RewriteError::logCode() const
{
    switch (kind) {
    case Kind::providerFailure:
        return QStringLiteral("provider_failure");
    case Kind::decodingFailed:
        return QStringLiteral("decoding_failed");
    case Kind::network:
        return QStringLiteral("network");
    case Kind::unexpectedStatus:
        return QStringLiteral("http_") + QString::number(status);
    case Kind::notAuthenticated:
        return QStringLiteral("not_authenticated");
    case Kind::unauthorized:
        return QStringLiteral("unauthorized");
    case Kind::usageLimitReached:
        return QStringLiteral("usage_limit");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::empty:
        return QStringLiteral("empty");
    }
    return QStringLiteral("other");
}

} // namespace quorvik

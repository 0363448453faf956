#include "Assistant/RewriteError.h"

#include "Backend/BackendErrorText.h"

namespace quorvik {

QString RewriteError::description() const
{
    switch (kind) {
    case Kind::ProviderFailure:
        return QStringLiteral("Rewrite failed: ") + message;
    case Kind::DecodingFailed:
        return BackendErrorText::decoding(message);
    case Kind::Network:
        return BackendErrorText::network(message);
    case Kind::UnexpectedStatus:
        return BackendErrorText::unexpectedStatus(status);
    case Kind::NotAuthenticated:
        return BackendErrorText::notSignedIn();
    case Kind::Unauthorized:
        return BackendErrorText::sessionExpired();
    case Kind::UsageLimitReached:
        return BackendErrorText::usageLimitReached();
    case Kind::Cancelled:
        return QStringLiteral("Rewrite cancelled");
    case Kind::Empty:
        return QStringLiteral("Rewrite produced no text");
    }
    return {};
}

QString RewriteError::logCode() const
{
    switch (kind) {
    case Kind::ProviderFailure:
        return QStringLiteral("provider_failure");
    case Kind::DecodingFailed:
        return QStringLiteral("decoding_failed");
    case Kind::Network:
        return QStringLiteral("network");
    case Kind::UnexpectedStatus:
        return QStringLiteral("http_") + QString::number(status);
    case Kind::NotAuthenticated:
        return QStringLiteral("not_authenticated");
    case Kind::Unauthorized:
        return QStringLiteral("unauthorized");
    case Kind::UsageLimitReached:
        return QStringLiteral("usage_limit");
    case Kind::Cancelled:
        return QStringLiteral("cancelled");
    case Kind::Empty:
        return QStringLiteral("empty");
    }
    return QStringLiteral("other");
}

} // namespace quorvik

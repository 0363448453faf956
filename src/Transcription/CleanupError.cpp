#include "Transcription/CleanupError.h"

#include "Backend/BackendErrorText.h"
#include "Transcription/CleanupRetryPolicy.h"

namespace quorvik {

QString CleanupError::description() const
{
    switch (kind) {
    case Kind::providerFailure:
        return QStringLiteral("Formatting failed: ") + message;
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
    case Kind::incompleteOutput:
        return QStringLiteral("Formatting returned incomplete text");
    case Kind::cancelled:
        return QStringLiteral("Formatting cancelled");
    case Kind::other:
        return message;
    }
    return {};
}

QString CleanupError::logCode() const
{
    if (kind == Kind::other)
        return code.isEmpty() ? QStringLiteral("other") : code;
    return CleanupRetryPolicy::logCode(*this);
}

} // namespace quorvik

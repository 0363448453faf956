#include "Assistant/AssistantError.h"

#include "Backend/BackendErrorText.h"

namespace quorvik {

QString AssistantError::description() const
{
    switch (kind) {
    case Kind::decodingFailed:
        return QStringLiteral("Couldn't read the answer: ") + detail;
    case Kind::network:
        return BackendErrorText::network(detail);
    case Kind::unexpectedStatus:
        return BackendErrorText::unexpectedStatus(status);
    case Kind::notAuthenticated:
        return BackendErrorText::notSignedIn();
    case Kind::unauthorized:
        return BackendErrorText::sessionExpired();
    case Kind::usageLimitReached:
        return BackendErrorText::usageLimitReached();
    case Kind::emptyQuery:
        return QStringLiteral("No question was heard");
    case Kind::emptyResponse:
        return QStringLiteral("The assistant returned no answer");
    }
    return {};
}

} // namespace quorvik

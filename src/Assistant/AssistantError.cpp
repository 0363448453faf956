/*
 * Words an ask failure for display, leaving backend failures to their own description except for a
 * body that could not be decoded.
 */
#include "Assistant/AssistantError.h"

namespace quorvik {

QString AssistantError::description() const
{
    switch (kind) {
    case Kind::backend:
        // An unreadable answer is the answer's, not a response's.
        if (backend.kind == BackendFailure::Kind::decodingFailed)
            return QStringLiteral("Couldn't read the answer: ") + backend.detail;
        return backend.description();
    case Kind::emptyQuery:
        return QStringLiteral("No question was heard");
    case Kind::emptyResponse:
        return QStringLiteral("The assistant returned no answer");
    }
    // Reached only when kind holds a value outside the enumeration.
    return {};
}

} // namespace quorvik

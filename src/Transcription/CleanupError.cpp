/*
 * Gives a clean-up failure its two texts, one to show and one to log. The log code comes from
 * CleanupRetryPolicy except for errors of kind other, which bring their own.
 */
#include "Transcription/CleanupError.h"

#include "Transcription/CleanupRetryPolicy.h"

namespace quorvik {

QString CleanupError::description() const
{
    switch (kind) {
    case Kind::backend:
        return backend.description();
    case Kind::providerFailure:
        return QStringLiteral("Formatting failed: ") + message;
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
    // An empty code is replaced, so the log still names the kind.
    if (kind == Kind::other)
        return code.isEmpty() ? QStringLiteral("other") : code;
    return CleanupRetryPolicy::logCode(*this);
}

} // namespace quorvik

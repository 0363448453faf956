#include "Account/OAuthLoopbackError.h"

namespace quorvik {

QString OAuthLoopbackError::description() const
{
    switch (kind) {
    case Kind::couldNotStart:
        return QStringLiteral("Could not start secure sign-in: ") + detail;
    case Kind::malformedRequest:
        return QStringLiteral("The browser returned an invalid sign-in response.");
    case Kind::timedOut:
        return QStringLiteral("Sign-in timed out. Please try again.");
    case Kind::cancelled:
        return QStringLiteral("Sign-in was cancelled.");
    }
    return {};
}

} // namespace quorvik

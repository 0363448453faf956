#pragma once

#include <QString>

namespace quorvik {

// The wording every backend client shares for the same kind of failure.
namespace BackendErrorText {
inline QString notSignedIn()
{
    return QStringLiteral("Not signed in");
}
inline QString sessionExpired()
{
    return QStringLiteral("Session expired \u2014 please sign in again");
}
inline QString network(const QString& detail)
{
    return QStringLiteral("Network error: ") + detail;
}
inline QString decoding(const QString& detail)
{
    return QStringLiteral("Couldn't read response: ") + detail;
}
// The short sentence shown when the backend's usage limit is reached.
inline QString usageLimitReached()
{
    return QStringLiteral("You've reached your usage limit.");
}
inline QString unexpectedStatus(int status)
{
    return QStringLiteral("Unexpected response (") + QString::number(status) + u')';
}
} // namespace BackendErrorText

} // namespace quorvik

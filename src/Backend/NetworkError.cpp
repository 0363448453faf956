#include "Backend/NetworkError.h"

namespace quorvik {

QString NetworkError::describe(int code)
{
    switch (code) {
    case Cancelled:
        return QStringLiteral("The request was cancelled.");
    case InvalidRequest:
        return QStringLiteral("The request is not valid and was not sent.");
    case TimedOut:
        return QStringLiteral("The request timed out.");
    case UnsupportedURL:
        return QStringLiteral("The address is not supported.");
    case CannotFindHost:
        return QStringLiteral("The server's host name could not be resolved.");
    case CannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case NetworkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case NotConnectedToInternet:
        return QStringLiteral("The network is unavailable.");
    case BadServerResponse:
        return QStringLiteral("The server returned a bad response.");
    case SecureConnectionRequired:
        return QStringLiteral("A secure connection is required to reach this server.");
    case SecureConnectionFailed:
        return QStringLiteral("A secure connection to the server could not be made.");
    default:
        return QStringLiteral("An unknown network error occurred.");
    }
}

} // namespace quorvik

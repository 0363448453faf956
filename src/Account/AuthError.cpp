#include "Account/AuthError.h"

#include "Backend/BackendFailure.h"

namespace quorvik {

namespace {
QString orDefault(const QString& message, const char* fallback)
{
    return message.isEmpty() ? QString::fromUtf8(fallback) : message;
}
} // namespace

QString AuthError::description() const
{
    switch (kind) {
    case Kind::weakPassword:
        return orDefault(message, "That password is too weak.");
    case Kind::validationFailed:
        return orDefault(message, "Check the details you entered.");
    case Kind::rateLimited:
        return orDefault(message, "Too many attempts. Wait a minute and try again.");
    case Kind::network:
        return BackendFailure::network(message).description();
    case Kind::server:
        return QStringLiteral("Server error ") + QString::number(status) + QStringLiteral(": ") + message;
    case Kind::decoding:
        return BackendFailure::decodingFailed(message).description();
    case Kind::uploadFailed:
        return QStringLiteral("Upload failed (") + QString::number(status) + QStringLiteral("): ") + message;
    case Kind::oauth:
        return orDefault(message, "Secure sign-in failed.");
    case Kind::invalidCredentials:
        return QStringLiteral("Email or password is incorrect");
    case Kind::emailNotConfirmed:
        return QStringLiteral("Confirm your email first \u2014 check your inbox for the link we sent.");
    case Kind::emailAlreadyRegistered:
        return QStringLiteral("An account with that email already exists. Sign in instead.");
    case Kind::signUpsDisabled:
        return QStringLiteral("New sign-ups are closed right now.");
    case Kind::invalidResetCode:
        return QStringLiteral("That link is invalid, already used, or expired. Send yourself a new email.");
    case Kind::notSignedIn:
        return BackendFailure::notAuthenticated().description();
    case Kind::browserLoginUnavailable:
        return QStringLiteral("Could not open your browser. Please try again.");
    case Kind::browserLoginCancelled:
        return QStringLiteral("Sign-in was cancelled.");
    case Kind::invalidOAuthState:
        return QStringLiteral("The sign-in response could not be verified. Please try again.");
    case Kind::oauthConfiguration:
        return QStringLiteral("Secure browser sign-in is not configured for this build.");
    }
    return {};
}

QString AuthError::logCode() const
{
    switch (kind) {
    case Kind::weakPassword:
        return QStringLiteral("weak_password");
    case Kind::validationFailed:
        return QStringLiteral("validation_failed");
    case Kind::rateLimited:
        return QStringLiteral("rate_limited");
    case Kind::network:
        return QStringLiteral("network");
    case Kind::server:
        return QStringLiteral("http_") + QString::number(status);
    case Kind::decoding:
        return QStringLiteral("decoding_failed");
    case Kind::uploadFailed:
        return QStringLiteral("upload_http_") + QString::number(status);
    case Kind::oauth:
        return QStringLiteral("oauth");
    case Kind::invalidCredentials:
        return QStringLiteral("invalid_credentials");
    case Kind::emailNotConfirmed:
        return QStringLiteral("email_not_confirmed");
    case Kind::emailAlreadyRegistered:
        return QStringLiteral("email_already_registered");
    case Kind::signUpsDisabled:
        return QStringLiteral("signups_disabled");
    case Kind::invalidResetCode:
        return QStringLiteral("invalid_reset_code");
    case Kind::notSignedIn:
        return QStringLiteral("not_signed_in");
    case Kind::browserLoginUnavailable:
        return QStringLiteral("browser_login_unavailable");
    case Kind::browserLoginCancelled:
        return QStringLiteral("browser_login_cancelled");
    case Kind::invalidOAuthState:
        return QStringLiteral("invalid_oauth_state");
    case Kind::oauthConfiguration:
        return QStringLiteral("oauth_configuration");
    }
    return QStringLiteral("other");
}

} // namespace quorvik

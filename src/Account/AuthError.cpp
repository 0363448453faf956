#include "Account/AuthError.h"

#include "Backend/BackendErrorText.h"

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
    case Kind::WeakPassword:
        return orDefault(message, "That password is too weak.");
    case Kind::ValidationFailed:
        return orDefault(message, "Check the details you entered.");
    case Kind::RateLimited:
        return orDefault(message, "Too many attempts. Wait a minute and try again.");
    case Kind::Network:
        return BackendErrorText::network(message);
    case Kind::Server:
        return QStringLiteral("Server error ") + QString::number(status) + QStringLiteral(": ") + message;
    case Kind::Decoding:
        return BackendErrorText::decoding(message);
    case Kind::UploadFailed:
        return QStringLiteral("Upload failed (") + QString::number(status) + QStringLiteral("): ") + message;
    case Kind::OAuth:
        return orDefault(message, "Secure sign-in failed.");
    case Kind::InvalidCredentials:
        return QStringLiteral("Email or password is incorrect");
    case Kind::EmailNotConfirmed:
        return QStringLiteral("Confirm your email first \u2014 check your inbox for the link we sent.");
    case Kind::EmailAlreadyRegistered:
        return QStringLiteral("An account with that email already exists. Sign in instead.");
    case Kind::SignUpsDisabled:
        return QStringLiteral("New sign-ups are closed right now.");
    case Kind::InvalidResetCode:
        return QStringLiteral("That link is invalid, already used, or expired. Send yourself a new email.");
    case Kind::NotSignedIn:
        return BackendErrorText::notSignedIn();
    case Kind::BrowserLoginUnavailable:
        return QStringLiteral("Could not open your browser. Please try again.");
    case Kind::BrowserLoginCancelled:
        return QStringLiteral("Sign-in was cancelled.");
    case Kind::InvalidOAuthState:
        return QStringLiteral("The sign-in response could not be verified. Please try again.");
    case Kind::OAuthConfiguration:
        return QStringLiteral("Secure browser sign-in is not configured for this build.");
    }
    return {};
}

QString AuthError::logCode() const
{
    switch (kind) {
    case Kind::WeakPassword:
        return QStringLiteral("weak_password");
    case Kind::ValidationFailed:
        return QStringLiteral("validation_failed");
    case Kind::RateLimited:
        return QStringLiteral("rate_limited");
    case Kind::Network:
        return QStringLiteral("network");
    case Kind::Server:
        return QStringLiteral("http_") + QString::number(status);
    case Kind::Decoding:
        return QStringLiteral("decoding_failed");
    case Kind::UploadFailed:
        return QStringLiteral("upload_http_") + QString::number(status);
    case Kind::OAuth:
        return QStringLiteral("oauth");
    case Kind::InvalidCredentials:
        return QStringLiteral("invalid_credentials");
    case Kind::EmailNotConfirmed:
        return QStringLiteral("email_not_confirmed");
    case Kind::EmailAlreadyRegistered:
        return QStringLiteral("email_already_registered");
    case Kind::SignUpsDisabled:
        return QStringLiteral("signups_disabled");
    case Kind::InvalidResetCode:
        return QStringLiteral("invalid_reset_code");
    case Kind::NotSignedIn:
        return QStringLiteral("not_signed_in");
    case Kind::BrowserLoginUnavailable:
        return QStringLiteral("browser_login_unavailable");
    case Kind::BrowserLoginCancelled:
        return QStringLiteral("browser_login_cancelled");
    case Kind::InvalidOAuthState:
        return QStringLiteral("invalid_oauth_state");
    case Kind::OAuthConfiguration:
        return QStringLiteral("oauth_configuration");
    }
    return QStringLiteral("other");
}

} // namespace quorvik

#pragma once

#include "Account/AuthError.h"
#include "Account/AuthUser.h"
#include "Utilities/JsonDecoding.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

// The records the authentication service exchanges with the backend's auth API and
// keeps in the keychain. They only decode, encode and compare; the service decides
// what to do with them.
namespace quorvik {

// How the session was obtained, which decides how it is refreshed.
enum class SessionGrant { password, oauth };

QString rawValue(SessionGrant grant);
std::optional<SessionGrant> sessionGrant(const QString& rawValue);

// The saved session: the JSON text of the keychain item "auth_session_v2".
struct StoredSession {
    QString accessToken;
    QString refreshToken;
    QString sessionGrant; // a SessionGrant raw value, as stored
    std::optional<AuthUser> user;

    bool operator==(const StoredSession&) const = default;

    QByteArray encoded() const;
    [[nodiscard]] static tl::expected<StoredSession, DecodingError> decode(const QByteArray& data);
};

struct UserMetadata {
    std::optional<QString> firstName; // "first_name"
    std::optional<QString> lastName; // "last_name"
    std::optional<QString> avatarURL; // "avatar_url"
    std::optional<QString> avatarPreset; // "avatar_preset"
    bool operator==(const UserMetadata&) const = default;
};

struct AppMetadata {
    std::optional<QString> role;
    bool operator==(const AppMetadata&) const = default;
};

// The backend's user record (reading and updating "user"); the same shape comes nested
// in the password-grant token reply.
struct UserResponse {
    QString id;
    std::optional<QString> email;
    std::optional<UserMetadata> userMetadata; // "user_metadata"
    std::optional<AppMetadata> appMetadata; // "app_metadata"

    bool operator==(const UserResponse&) const = default;

    [[nodiscard]] static tl::expected<UserResponse, DecodingError> decode(const QByteArray& data);
    [[nodiscard]] static tl::expected<UserResponse, DecodingError> decode(
        const QJsonObject& object, const CodingPath& path);
};
using SupabaseUser = UserResponse;

// The profile we publish for a backend user record.
AuthUser authUser(const UserResponse& record);

// Reply of "oauth/token" (code exchange and browser-session refresh).
struct OAuthTokenResponse {
    QString accessToken;
    QString refreshToken;
    [[nodiscard]] static tl::expected<OAuthTokenResponse, DecodingError> decode(const QByteArray& data);
};

// Reply of the password-grant refresh ("token", grant_type=refresh_token).
struct AuthResponse {
    QString accessToken;
    QString refreshToken;
    SupabaseUser user;
    [[nodiscard]] static tl::expected<AuthResponse, DecodingError> decode(const QByteArray& data);
};

// The JSON bodies the service sends.
QByteArray refreshTokenBody(const QString& refreshToken); // {"refresh_token": ...}
QByteArray userMetadataBody(const QMap<QString, QString>& entries); // {"data": {...}}

// The auth server's error body.
struct GoTrueError {
    std::optional<QString> error;
    std::optional<QString> errorDescription; // "error_description"
    std::optional<QString> errorCode; // "error_code"
    std::optional<QString> msg;
    std::optional<QString> message;

    std::optional<QString> codeString() const { return errorCode ? errorCode : error; }
    std::optional<QString> text() const { return errorDescription ? errorDescription : message ? message : msg; }

    // Nothing when the body is not a JSON object of these (string) fields.
    static std::optional<GoTrueError> decode(const QByteArray& data);
};

// Which kind of request an error reply answered.
enum class AuthEndpoint { passwordGrant, general };

// An error reply of the auth server as the error the screens show.
AuthError authError(int status, const QByteArray& body, AuthEndpoint endpoint);

// A token refresh answered with a failing status: the status decides whether the
// session is dead, the mapped error is what gets logged.
struct RefreshHTTPFailure {
    int statusCode = 0;
    AuthError authError;

    bool operator==(const RefreshHTTPFailure&) const = default;
    QString description() const { return authError.description(); }
    QString logCode() const { return authError.logCode(); }
};

} // namespace quorvik

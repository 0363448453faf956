/*
 * Turns the auth server's JSON replies and the saved session into typed records and back, and maps
 * error replies to AuthError. Decoding stops at the first field that fails and hands its
 * DecodingError to the caller, and nested records are read with the path that leads to them. Error
 * bodies are read more loosely: one that does not parse yields no record, and authError then works
 * from the status and the raw text. Nothing here keeps state, so the functions may be called in
 * any order.
 */
#include "Account/AuthRecords.h"

#include "Utilities/StrictJsonDecoding.h"

#include <QJsonDocument>
#include <QStringDecoder>

namespace quorvik {

using StrictJson::appending;

// A failed read leaves the enclosing function with its error.
#define QUORVIK_TRY(var, expr)                                                                                         \
    auto var = (expr);                                                                                                 \
    if (!var)                                                                                                          \
        return tl::unexpected(var.error());

namespace {
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

// These strings are saved in the keychain item and read back by sessionGrant, so both functions
// must change together. A saved string that is no longer recognised is treated as a password
// session when AuthService loads it.
QString rawValue(SessionGrant grant)
{
    return grant == SessionGrant::oauth ? QStringLiteral("oauth") : QStringLiteral("password");
}

// The match is exact, including case; anything else, an empty string too, gives nothing, and the
// caller picks the fallback.
std::optional<SessionGrant> sessionGrant(const QString& raw)
{
    if (raw == QLatin1String("oauth"))
        return SessionGrant::oauth;
    if (raw == QLatin1String("password"))
        return SessionGrant::password;
    return std::nullopt;
}

QByteArray StoredSession::encoded() const
{
    QJsonObject object {
        { QStringLiteral("accessToken"), accessToken },
        { QStringLiteral("refreshToken"), refreshToken },
        { QStringLiteral("sessionGrant"), sessionGrant },
    };
    // Without a user the key is left out altogether, which decode reads back as a session with no
    // user.
    if (user)
        object.insert(QStringLiteral("user"), user->toJson());
    return compact(object);
}

// The grant stays a raw string, so an unknown one does not fail the decode; loadFromKeychain
// settles what it means.
tl::expected<StoredSession, DecodingError> StoredSession::decode(const QByteArray& data)
{
    QUORVIK_TRY(object, StrictJson::parseObject(data));
    QUORVIK_TRY(access, StrictJson::requiredString(*object, QStringLiteral("accessToken"), {}));
    QUORVIK_TRY(refresh, StrictJson::requiredString(*object, QStringLiteral("refreshToken"), {}));
    QUORVIK_TRY(grant, StrictJson::requiredString(*object, QStringLiteral("sessionGrant"), {}));
    QUORVIK_TRY(userObject, StrictJson::optionalObject(*object, QStringLiteral("user"), {}));
    StoredSession session { *access, *refresh, *grant, std::nullopt };
    // userObject is an expected around an optional: the first star opens the successful read, the
    // second the object found. A user that is present but cannot be read fails the whole session.
    if (*userObject) {
        QUORVIK_TRY(user, AuthUser::fromJson(**userObject, { QStringLiteral("user") }));
        session.user = *user;
    }
    return session;
}

// Only the id is required. The path says where the object sits in the reply: empty for a record on
// its own, "user" inside a token reply.
tl::expected<UserResponse, DecodingError> UserResponse::decode(const QJsonObject& object, const CodingPath& path)
{
    QUORVIK_TRY(id, StrictJson::requiredString(object, QStringLiteral("id"), path));
    QUORVIK_TRY(email, StrictJson::optionalString(object, QStringLiteral("email"), path));
    UserResponse record { *id, *email, std::nullopt, std::nullopt };

    QUORVIK_TRY(userMeta, StrictJson::optionalObject(object, QStringLiteral("user_metadata"), path));
    if (*userMeta) {
        const CodingPath metaPath = appending(path, QStringLiteral("user_metadata"));
        UserMetadata meta;
        // Pairs each JSON key with the member it fills, so one loop reads them all; a new metadata
        // field needs a row here.
        const std::pair<const char*, std::optional<QString> UserMetadata::*> fields[] = {
            { "first_name", &UserMetadata::firstName },
            { "last_name", &UserMetadata::lastName },
            { "avatar_url", &UserMetadata::avatarURL },
            { "avatar_preset", &UserMetadata::avatarPreset },
        };
        for (const auto& [key, member] : fields) {
            // A failed read leaves the function from inside the loop, so the whole record is
            // refused and not just this field.
            QUORVIK_TRY(value, StrictJson::optionalString(**userMeta, QString::fromLatin1(key), metaPath));
            meta.*member = *value;
        }
        record.userMetadata = meta;
    }

    QUORVIK_TRY(appMeta, StrictJson::optionalObject(object, QStringLiteral("app_metadata"), path));
    // A missing app_metadata leaves the record without one, while an object that lacks a role
    // gives an AppMetadata whose role is unset.
    if (*appMeta) {
        QUORVIK_TRY(role,
            StrictJson::optionalString(
                **appMeta, QStringLiteral("role"), appending(path, QStringLiteral("app_metadata"))));
        record.appMetadata = AppMetadata { *role };
    }
    return record;
}

tl::expected<UserResponse, DecodingError> UserResponse::decode(const QByteArray& data)
{
    QUORVIK_TRY(object, StrictJson::parseObject(data));
    return decode(*object, {});
}

AuthUser authUser(const UserResponse& record)
{
    AuthUser user;
    user.id = record.id;
    // The profile's email is not optional, so a missing one becomes an empty string; the other
    // fields stay unset when the record lacks them.
    user.email = record.email.value_or(QString());
    if (record.userMetadata) {
        user.firstName = record.userMetadata->firstName;
        user.lastName = record.userMetadata->lastName;
        user.avatarURL = record.userMetadata->avatarURL;
        user.avatarPreset = record.userMetadata->avatarPreset;
    }
    if (record.appMetadata)
        user.role = record.appMetadata->role;
    return user;
}

// This reply is read for its tokens only; the browser sign-in asks for the user in a request of
// its own.
tl::expected<OAuthTokenResponse, DecodingError> OAuthTokenResponse::decode(const QByteArray& data)
{
    QUORVIK_TRY(object, StrictJson::parseObject(data));
    QUORVIK_TRY(access, StrictJson::requiredString(*object, QStringLiteral("access_token"), {}));
    QUORVIK_TRY(refresh, StrictJson::requiredString(*object, QStringLiteral("refresh_token"), {}));
    return OAuthTokenResponse { *access, *refresh };
}

tl::expected<AuthResponse, DecodingError> AuthResponse::decode(const QByteArray& data)
{
    QUORVIK_TRY(object, StrictJson::parseObject(data));
    QUORVIK_TRY(access, StrictJson::requiredString(*object, QStringLiteral("access_token"), {}));
    QUORVIK_TRY(refresh, StrictJson::requiredString(*object, QStringLiteral("refresh_token"), {}));
    // The user is required here, unlike in the saved session, so adoptSession has a profile to
    // publish with the new tokens.
    QUORVIK_TRY(userObject, StrictJson::requiredObject(*object, QStringLiteral("user"), {}));
    QUORVIK_TRY(user, UserResponse::decode(*userObject, { QStringLiteral("user") }));
    return AuthResponse { *access, *refresh, *user };
}

QByteArray refreshTokenBody(const QString& refreshToken)
{
    return compact(QJsonObject { { QStringLiteral("refresh_token"), refreshToken } });
}

// An empty value is sent as an empty JSON string, not as null or a missing key; uploadAvatar
// relies on this to blank avatar_preset.
QByteArray userMetadataBody(const QMap<QString, QString>& entries)
{
    QJsonObject data;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        data.insert(it.key(), it.value());
    return compact(QJsonObject { { QStringLiteral("data"), data } });
}

std::optional<GoTrueError> GoTrueError::decode(const QByteArray& data)
{
    const auto object = StrictJson::parseObject(data);
    if (!object)
        return std::nullopt;
    GoTrueError body;
    const std::pair<const char*, std::optional<QString> GoTrueError::*> fields[] = {
        { "error", &GoTrueError::error },
        { "error_description", &GoTrueError::errorDescription },
        { "error_code", &GoTrueError::errorCode },
        { "msg", &GoTrueError::msg },
        { "message", &GoTrueError::message },
    };
    for (const auto& [key, member] : fields) {
        const auto value = StrictJson::optionalString(*object, QString::fromLatin1(key), {});
        // One unreadable field discards the whole body, and authError then falls back to the raw
        // text.
        if (!value)
            return std::nullopt;
        body.*member = *value;
    }
    return body;
}

#undef QUORVIK_TRY

// The checks run from specific to general and the first match wins, so their order is part of the
// mapping. Codes and messages come before the bare status.
AuthError authError(int status, const QByteArray& body, AuthEndpoint endpoint)
{
    const std::optional<GoTrueError> parsed = GoTrueError::decode(body);
    // Without a code this is an empty string, which matches none of the codes below.
    const QString code = (parsed ? parsed->codeString() : std::nullopt).value_or(QString()).toLower();
    QString text;
    if (const auto t = parsed ? parsed->text() : std::nullopt) {
        text = *t;
    } else {
        // Without a usable message the raw body serves as the text, even if it is JSON; a body
        // that is not valid UTF-8 gives an empty text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder.decode(body);
        if (decoder.hasError())
            text.clear();
    }
    // Only the search uses lower case; the text handed on keeps its own.
    const QString lowered = text.toLower();
    const auto codeIs = [&](std::initializer_list<const char*> codes) {
        for (const char* c : codes) {
            if (code == QLatin1String(c))
                return true;
        }
        return false;
    };
    const auto says = [&](const char* fragment) { return lowered.contains(QLatin1String(fragment)); };

    // Must come before the password-grant check below, or a 400 for an unconfirmed email would be
    // reported as a wrong password.
    if (codeIs({ "email_not_confirmed" }) || says("email not confirmed"))
        return AuthError::of(AuthError::Kind::emailNotConfirmed);
    if (codeIs({ "user_already_exists", "email_exists" }) || says("already registered"))
        return AuthError::of(AuthError::Kind::emailAlreadyRegistered);
    if (codeIs({ "weak_password" }) || says("password should be"))
        return AuthError::weakPassword(text);
    if (codeIs({ "signup_disabled" }) || says("signups not allowed"))
        return AuthError::of(AuthError::Kind::signUpsDisabled);
    if (codeIs({ "otp_expired", "otp_disabled" }))
        return AuthError::of(AuthError::Kind::invalidResetCode);
    // A status of 429 is enough by itself, and so is a code starting with "over_", whatever the
    // status.
    if (status == 429 || code.startsWith(QLatin1String("over_")))
        return AuthError::rateLimited(text);
    if (codeIs({ "validation_failed", "email_address_invalid" }))
        return AuthError::validationFailed(text);
    if (codeIs({ "invalid_credentials" }))
        return AuthError::of(AuthError::Kind::invalidCredentials);
    // A 400 with the unlisted code "invalid_grant" and some text gives invalidCredentials here;
    // the same reply to a general request falls through to validationFailed.
    if (endpoint == AuthEndpoint::passwordGrant && (status == 400 || status == 401))
        return AuthError::of(AuthError::Kind::invalidCredentials);
    // With nothing to show, the status is what remains: an empty 404 becomes server(404).
    if (text.isEmpty())
        return AuthError::server(status, QString());
    // With text, a 422 becomes validationFailed and a 503 becomes server(503) with that text.
    if (status >= 400 && status <= 499)
        return AuthError::validationFailed(text);
    return AuthError::server(status, text);
}

} // namespace quorvik

#pragma once

#include <QString>

namespace quorvik {

// The failures of the authentication service and of everything that reports them.
// The auth server's statuses mean their own things (a 401 of the password grant is a
// wrong password, not an expired session), so its kinds are its own; the transport,
// an unreadable answer and a missing session read as every backend failure does.
struct AuthError {
    enum class Kind {
        weakPassword, // message
        validationFailed, // message
        rateLimited, // message
        network, // message
        server, // status, message
        decoding, // message
        uploadFailed, // status, message
        oauth, // message
        invalidCredentials,
        emailNotConfirmed,
        emailAlreadyRegistered,
        signUpsDisabled,
        invalidResetCode,
        notSignedIn,
        browserLoginUnavailable,
        browserLoginCancelled,
        invalidOAuthState,
        oauthConfiguration,
    };

    Kind kind = Kind::network;
    QString message;
    int status = 0;

    bool operator==(const AuthError&) const = default;

    static AuthError weakPassword(QString m) { return { Kind::weakPassword, std::move(m), 0 }; }
    static AuthError validationFailed(QString m) { return { Kind::validationFailed, std::move(m), 0 }; }
    static AuthError rateLimited(QString m) { return { Kind::rateLimited, std::move(m), 0 }; }
    static AuthError network(QString m) { return { Kind::network, std::move(m), 0 }; }
    static AuthError server(int s, QString m) { return { Kind::server, std::move(m), s }; }
    static AuthError decoding(QString m) { return { Kind::decoding, std::move(m), 0 }; }
    static AuthError uploadFailed(int s, QString m) { return { Kind::uploadFailed, std::move(m), s }; }
    static AuthError oauth(QString m) { return { Kind::oauth, std::move(m), 0 }; }
    static AuthError of(Kind k) { return { k, {}, 0 }; }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik

#pragma once

#include <QString>

namespace quorvik {

// The failures of the authentication service and of everything that reports them.
struct AuthError {
    enum class Kind {
        WeakPassword, // message
        ValidationFailed, // message
        RateLimited, // message
        Network, // message
        Server, // status, message
        Decoding, // message
        UploadFailed, // status, message
        OAuth, // message
        InvalidCredentials,
        EmailNotConfirmed,
        EmailAlreadyRegistered,
        SignUpsDisabled,
        InvalidResetCode,
        NotSignedIn,
        BrowserLoginUnavailable,
        BrowserLoginCancelled,
        InvalidOAuthState,
        OAuthConfiguration,
    };

    Kind kind = Kind::Network;
    QString message;
    int status = 0;

    bool operator==(const AuthError&) const = default;

    static AuthError weakPassword(QString m) { return { Kind::WeakPassword, std::move(m), 0 }; }
    static AuthError validationFailed(QString m) { return { Kind::ValidationFailed, std::move(m), 0 }; }
    static AuthError rateLimited(QString m) { return { Kind::RateLimited, std::move(m), 0 }; }
    static AuthError network(QString m) { return { Kind::Network, std::move(m), 0 }; }
    static AuthError server(int s, QString m) { return { Kind::Server, std::move(m), s }; }
    static AuthError decoding(QString m) { return { Kind::Decoding, std::move(m), 0 }; }
    static AuthError uploadFailed(int s, QString m) { return { Kind::UploadFailed, std::move(m), s }; }
    static AuthError oauth(QString m) { return { Kind::OAuth, std::move(m), 0 }; }
    static AuthError of(Kind k) { return { k, {}, 0 }; }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik

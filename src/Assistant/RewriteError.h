#pragma once

#include <QString>

namespace quorvik {

// The failures of one rewrite.
struct RewriteError {
    enum class Kind {
        ProviderFailure, // message
        DecodingFailed, // message
        Network, // message
        UnexpectedStatus, // status, body
        NotAuthenticated,
        Unauthorized,
        UsageLimitReached,
        Cancelled,
        Empty,
    };

    Kind kind = Kind::Network;
    QString message;
    int status = 0;

    bool operator==(const RewriteError&) const = default;

    static RewriteError providerFailure(QString m) { return { Kind::ProviderFailure, std::move(m), 0 }; }
    static RewriteError decodingFailed(QString m) { return { Kind::DecodingFailed, std::move(m), 0 }; }
    static RewriteError network(QString m) { return { Kind::Network, std::move(m), 0 }; }
    static RewriteError unexpectedStatus(int s, QString body) { return { Kind::UnexpectedStatus, std::move(body), s }; }
    static RewriteError notAuthenticated() { return { Kind::NotAuthenticated, {}, 0 }; }
    static RewriteError unauthorized() { return { Kind::Unauthorized, {}, 0 }; }
    static RewriteError usageLimitReached() { return { Kind::UsageLimitReached, {}, 0 }; }
    static RewriteError cancelled() { return { Kind::Cancelled, {}, 0 }; }
    static RewriteError empty() { return { Kind::Empty, {}, 0 }; }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik

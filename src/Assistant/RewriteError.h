#pragma once

#include <QString>

namespace quorvik {

// The failures of one rewrite.
struct RewriteError {
    enum class Kind {
        providerFailure, // message
        decodingFailed, // message
        network, // message
        unexpectedStatus, // status, body
        notAuthenticated,
        unauthorized,
        usageLimitReached,
        cancelled,
        empty,
    };

    Kind kind = Kind::network;
    QString message;
    int status = 0;

    bool operator==(const RewriteError&) const = default;

    static RewriteError providerFailure(QString m) { return { Kind::providerFailure, std::move(m), 0 }; }
    static RewriteError decodingFailed(QString m) { return { Kind::decodingFailed, std::move(m), 0 }; }
    static RewriteError network(QString m) { return { Kind::network, std::move(m), 0 }; }
    static RewriteError unexpectedStatus(int s, QString body) { return { Kind::unexpectedStatus, std::move(body), s }; }
    static RewriteError notAuthenticated() { return { Kind::notAuthenticated, {}, 0 }; }
    static RewriteError unauthorized() { return { Kind::unauthorized, {}, 0 }; }
    static RewriteError usageLimitReached() { return { Kind::usageLimitReached, {}, 0 }; }
    static RewriteError cancelled() { return { Kind::cancelled, {}, 0 }; }
    static RewriteError empty() { return { Kind::empty, {}, 0 }; }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvik {

// What can go wrong with a request to our backend whatever the endpoint: no session
// to send with, no answer, an answer refused for the account, an answer we did not
// expect or could not read. Each service's error type holds one of these beside its
// own kinds, so the wording, the log codes and the meaning of a status are written
// here once.
struct BackendFailure {
    enum class Kind {
        network, // detail: the transport failure's own text
        decodingFailed, // detail: why the answer could not be read
        unexpectedStatus, // status, detail: the body's text, bounded (carried, never shown)
        notAuthenticated, // no access token at hand: nothing was sent
        unauthorized, // 401: the session expired
        usageLimitReached, // 402
    };

    Kind kind = Kind::network;
    QString detail;
    int status = 0;

    bool operator==(const BackendFailure&) const = default;

    static BackendFailure network(QString detail) { return { Kind::network, std::move(detail), 0 }; }
    static BackendFailure decodingFailed(QString detail) { return { Kind::decodingFailed, std::move(detail), 0 }; }
    static BackendFailure unexpectedStatus(int status, QString body)
    {
        return { Kind::unexpectedStatus, std::move(body), status };
    }
    static BackendFailure notAuthenticated() { return { Kind::notAuthenticated, {}, 0 }; }
    static BackendFailure unauthorized() { return { Kind::unauthorized, {}, 0 }; }
    static BackendFailure usageLimitReached() { return { Kind::usageLimitReached, {}, 0 }; }

    // The failure an answer with any status but the endpoint's success means: 401 an
    // expired session, 402 the usage limit, any other status an unexpected one with
    // the body's text (empty when it is not UTF-8), bounded like a shown message.
    static BackendFailure ofStatus(int status, const QByteArray& body);
    // The log line of that failure: the status and what it means, and of the body only
    // its size and the server's error code.
    static QString statusLogLine(int status, const QByteArray& body);

    // The text the user sees; an unexpected status shows its number, never the body.
    QString description() const;
    // What the backend itself said of an unexpected status: the "error" string of its
    // JSON body, bounded; nothing when the body carries none (a gateway's page, say).
    std::optional<QString> serverMessage() const;
    // "network", "decoding_failed", "http_503", "not_authenticated", "unauthorized",
    // "usage_limit".
    QString logCode() const;

    // Signed out or the session expired: the user's next step is to sign in.
    bool needsSignIn() const { return kind == Kind::notAuthenticated || kind == Kind::unauthorized; }
    // Refused for the account (sign-in or usage limit): trying again will not help.
    bool refusesAccount() const { return needsSignIn() || kind == Kind::usageLimitReached; }
};

// A service's error: one of the service's own kinds (`OwnKind`, whose `backend`
// stands for every shared one) with its message, or a BackendFailure. It gives every
// service error the shared kinds' factories (`TranscriptionError::network(detail)`)
// and the look at its failure (`error.is(BackendFailure::Kind::network)`).
template <typename Error, typename OwnKind> struct WithBackendFailure {
    using Kind = OwnKind;

    Kind kind = Kind::backend;
    QString message; // the detail of the service's own kinds
    BackendFailure backend; // what went wrong when `kind` is `backend`

    WithBackendFailure() = default;
    WithBackendFailure(BackendFailure failure)
        : backend(std::move(failure))
    {
    }
    WithBackendFailure(Kind kind, QString message = {})
        : kind(kind)
        , message(std::move(message))
    {
    }

    bool operator==(const WithBackendFailure&) const = default;

    static Error network(QString detail) { return Error(BackendFailure::network(std::move(detail))); }
    static Error decodingFailed(QString detail) { return Error(BackendFailure::decodingFailed(std::move(detail))); }
    static Error unexpectedStatus(int status, QString body)
    {
        return Error(BackendFailure::unexpectedStatus(status, std::move(body)));
    }
    static Error notAuthenticated() { return Error(BackendFailure::notAuthenticated()); }
    static Error unauthorized() { return Error(BackendFailure::unauthorized()); }
    static Error usageLimitReached() { return Error(BackendFailure::usageLimitReached()); }

    // The shared failure, or null when the error is one of the service's own kinds.
    const BackendFailure* backendFailure() const { return kind == Kind::backend ? &backend : nullptr; }
    bool is(BackendFailure::Kind shared) const { return kind == Kind::backend && backend.kind == shared; }
};

} // namespace quorvik

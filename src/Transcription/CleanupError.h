#pragma once

#include <QString>

#include <optional>

namespace quorvik {

// The failures of one clean-up. Besides the client's own cases it carries a
// cancellation (never retried, nothing pasted after it) and any other error a
// CleanupFormatting may meet (an on-device model's failure, say) with that error's
// description and log code, so that callers can tell the two apart.
struct CleanupError {
    enum class Kind {
        providerFailure, // message, fallbackReason (optional)
        decodingFailed, // message
        network, // message
        unexpectedStatus, // status, message (the body)
        notAuthenticated,
        unauthorized,
        usageLimitReached,
        incompleteOutput,
        cancelled,
        other, // message (the other error's description), code (its log code)
    };

    Kind kind = Kind::network;
    QString message;
    std::optional<QString> fallbackReason;
    int status = 0;
    QString code;

    bool operator==(const CleanupError&) const = default;

    static CleanupError providerFailure(QString message, std::optional<QString> fallbackReason)
    {
        return { Kind::providerFailure, std::move(message), std::move(fallbackReason), 0, {} };
    }
    static CleanupError decodingFailed(QString detail) { return make(Kind::decodingFailed, std::move(detail)); }
    static CleanupError network(QString detail) { return make(Kind::network, std::move(detail)); }
    static CleanupError unexpectedStatus(int status, QString body)
    {
        return { Kind::unexpectedStatus, std::move(body), std::nullopt, status, {} };
    }
    static CleanupError notAuthenticated() { return make(Kind::notAuthenticated); }
    static CleanupError unauthorized() { return make(Kind::unauthorized); }
    static CleanupError usageLimitReached() { return make(Kind::usageLimitReached); }
    static CleanupError incompleteOutput() { return make(Kind::incompleteOutput); }
    static CleanupError cancelled() { return make(Kind::cancelled); }
    static CleanupError other(QString description, QString logCode)
    {
        return { Kind::other, std::move(description), std::nullopt, 0, std::move(logCode) };
    }

    // The text the user sees.
    QString description() const;
    // The code the log shows: CleanupRetryPolicy::logCode for the client's own cases,
    // the other error's own code for `other`.
    QString logCode() const;

private:
    static CleanupError make(Kind kind, QString message = {}) { return { kind, std::move(message), {}, 0, {} }; }
};

} // namespace quorvik

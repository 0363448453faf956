#pragma once

#include "Backend/BackendFailure.h"

#include <QString>

#include <optional>

namespace quorvik {

// The kinds of CleanupError: `backend` for a BackendFailure, the rest its own.
enum class CleanupErrorKind {
    backend, // the error's `backend`
    providerFailure, // message, fallbackReason (optional)
    incompleteOutput,
    cancelled,
    other, // message (the other error's description), code (its log code)
};

// The failures of one clean-up: a backend failure or one of the client's own. Besides
// those it carries a cancellation (never retried, nothing pasted after it) and any
// other error a CleanupFormatting may meet (an on-device model's failure, say) with
// that error's description and log code, so that callers can tell the two apart.
struct CleanupError : WithBackendFailure<CleanupError, CleanupErrorKind> {
    using WithBackendFailure::WithBackendFailure;

    std::optional<QString> fallbackReason;
    QString code;

    bool operator==(const CleanupError&) const = default;

    static CleanupError providerFailure(QString message, std::optional<QString> fallbackReason)
    {
        CleanupError error(Kind::providerFailure, std::move(message));
        error.fallbackReason = std::move(fallbackReason);
        return error;
    }
    static CleanupError incompleteOutput() { return { Kind::incompleteOutput }; }
    static CleanupError cancelled() { return { Kind::cancelled }; }
    static CleanupError other(QString description, QString logCode)
    {
        CleanupError error(Kind::other, std::move(description));
        error.code = std::move(logCode);
        return error;
    }

    // The text the user sees.
    QString description() const;
    // The code the log shows: CleanupRetryPolicy::logCode for the client's own cases,
    // the other error's own code for `other`.
    QString logCode() const;
};

} // namespace quorvik

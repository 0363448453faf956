#pragma once

#include "Backend/BackendFailure.h"

#include <QString>

#include <optional>

namespace quorvik {

// The kinds of RewriteError: `backend` for a BackendFailure, the rest its own.
enum class RewriteErrorKind {
    backend, // the error's `backend`
    providerFailure, // message
    cancelled,
    empty,
};

// The failures of one rewrite: a backend failure, or one of its own.
struct RewriteError : WithBackendFailure<RewriteError, RewriteErrorKind> {
    using WithBackendFailure::WithBackendFailure;

    // providerFailure: what the backend said, to be shown as it is; none when it said nothing.
    std::optional<QString> serverMessage;

    bool operator==(const RewriteError&) const = default;

    // `said`: the backend's own words, when its answer carried them.
    static RewriteError providerFailure(QString m, std::optional<QString> said = std::nullopt)
    {
        RewriteError error { Kind::providerFailure, std::move(m) };
        error.serverMessage = std::move(said);
        return error;
    }
    static RewriteError cancelled() { return { Kind::cancelled }; }
    static RewriteError empty() { return { Kind::empty }; }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik

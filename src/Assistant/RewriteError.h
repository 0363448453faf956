#pragma once

#include "Backend/BackendFailure.h"

#include <QString>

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

    bool operator==(const RewriteError&) const = default;

    static RewriteError providerFailure(QString m) { return { Kind::providerFailure, std::move(m) }; }
    static RewriteError cancelled() { return { Kind::cancelled }; }
    static RewriteError empty() { return { Kind::empty }; }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik

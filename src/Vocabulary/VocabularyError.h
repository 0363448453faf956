#pragma once

#include "Backend/BackendFailure.h"

#include <QString>

namespace quorvik {

// The kinds of VocabularyError: `backend` for a BackendFailure, the rest its own.
enum class VocabularyErrorKind {
    backend, // the error's `backend`
    invalid, // message: the backend refused the row (400, 422, a 409 that is no duplicate)
    forbidden,
    missingTable,
    duplicate,
    empty, // a blank term; raised by the service, never sent
};

// The failures of the personal dictionary, its backend table client's and its
// service's: a backend failure, or one of its own.
struct VocabularyError : WithBackendFailure<VocabularyError, VocabularyErrorKind> {
    using WithBackendFailure::WithBackendFailure;

    bool operator==(const VocabularyError&) const = default;

    static VocabularyError invalid(QString m) { return { Kind::invalid, std::move(m) }; }
    static VocabularyError of(Kind k) { return { k }; }

    // The user-facing text; the body of an unexpected status is never shown.
    QString description() const;
    // A short log-safe label ("409 duplicate", "status 500", ...).
    QString logCode() const;
};

} // namespace quorvik

#pragma once

#include "Backend/BackendFailure.h"

#include <QString>

namespace quorvik {

// The kinds of AssistantError: `backend` for a BackendFailure, the rest its own.
enum class AssistantErrorKind {
    backend, // the error's `backend`
    emptyQuery,
    emptyResponse,
};

// The failures of one Ask: a backend failure, or one of its own. Descriptions only:
// the pipeline logs its own codes.
struct AssistantError : WithBackendFailure<AssistantError, AssistantErrorKind> {
    using WithBackendFailure::WithBackendFailure;

    bool operator==(const AssistantError&) const = default;

    static AssistantError emptyQuery() { return { Kind::emptyQuery }; }
    static AssistantError emptyResponse() { return { Kind::emptyResponse }; }

    QString description() const;
};

} // namespace quorvik

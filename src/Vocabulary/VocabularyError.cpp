/*
 * Gives each dictionary failure two texts: description for the user and logCode for the log.
 * Backend failures take their user text from the wrapped failure, but their log label mostly from
 * backendLabel. The other kinds have fixed wording, except that a refused row shows its message to
 * the user.
 */
#include "Vocabulary/VocabularyError.h"

namespace quorvik {

namespace {
// The dictionary's log labels its backend failures in words of its own.
QString backendLabel(const BackendFailure& failure)
{
    switch (failure.kind) {
    case BackendFailure::Kind::network:
        return QStringLiteral("network error");
    case BackendFailure::Kind::decodingFailed:
        return QStringLiteral("decoding failed");
    case BackendFailure::Kind::unexpectedStatus:
        // Only the number goes into the label: a status of 503 gives "status 503".
        return QStringLiteral("status ") + QString::number(failure.status);
    case BackendFailure::Kind::notAuthenticated:
        return QStringLiteral("not signed in");
    case BackendFailure::Kind::unauthorized:
        return QStringLiteral("401");
    case BackendFailure::Kind::usageLimitReached:
        return failure.logCode();
    }
    // Reached only if kind holds a value outside the cases above; the failure's own code then
    // stands in.
    return failure.logCode();
}
} // namespace

QString VocabularyError::description() const
{
    switch (kind) {
    case Kind::backend:
        return backend.description();
    case Kind::invalid:
        return QStringLiteral("Couldn't save that: ") + message;
    case Kind::forbidden:
        return QStringLiteral("That term belongs to another account");
    case Kind::missingTable:
        return QStringLiteral("Vocabulary isn't available yet");
    case Kind::duplicate:
        return QStringLiteral("That word is already in your Dictionary");
    case Kind::empty:
        return QStringLiteral("Type a word to add");
    }
    return {};
}

QString VocabularyError::logCode() const
{
    switch (kind) {
    case Kind::backend:
        return backendLabel(backend);
    case Kind::invalid:
        // The message is left out here, so the backend's wording reaches the user but not this
        // label.
        return QStringLiteral("rejected (4xx)");
    case Kind::forbidden:
        return QStringLiteral("403");
    case Kind::missingTable:
        return QStringLiteral("404");
    case Kind::duplicate:
        return QStringLiteral("409 duplicate");
    case Kind::empty:
        return QStringLiteral("empty term");
    }
    // A kind outside the listed cases yields an empty string, here as in description.
    return {};
}

} // namespace quorvik

/*
 * Sorts an answer's HTTP status into a shared failure kind and gives each kind its user text and
 * log code. For 401 and 402 the body is dropped. Other statuses keep its bounded text in detail,
 * which description leaves out and serverMessage searches for the server's own words.
 */
#include "Backend/BackendFailure.h"

#include "Backend/ErrorEnvelope.h"
#include "Backend/LogRedaction.h"

namespace quorvik {

// Success is not recognised here: a 200 would become an unexpected status too, so callers must
// test for their success status first.
BackendFailure BackendFailure::ofStatus(int status, const QByteArray& body)
{
    switch (status) {
    case 401:
        return unauthorized();
    case 402:
        return usageLimitReached();
    default:
        return unexpectedStatus(status, ErrorEnvelope::bounded(ErrorEnvelope::bodyText(body)));
    }
}

// Switches on the raw status separately from ofStatus, so a status given its own kind there needs
// a case here as well.
QString BackendFailure::statusLogLine(int status, const QByteArray& body)
{
    switch (status) {
    case 401:
        return QStringLiteral("401 unauthorized");
    case 402:
        return QStringLiteral("402 usage limit reached");
    default:
        return QStringLiteral("Unexpected status ") + QString::number(status) + QStringLiteral(": ")
            + LogRedaction::bodySummary(body);
    }
}

QString BackendFailure::description() const
{
    switch (kind) {
    case Kind::network:
        return QStringLiteral("Network error: ") + detail;
    case Kind::decodingFailed:
        return QStringLiteral("Couldn't read response: ") + detail;
    case Kind::unexpectedStatus:
        return QStringLiteral("Unexpected response (") + QString::number(status) + u')';
    case Kind::notAuthenticated:
        return QStringLiteral("Not signed in");
    case Kind::unauthorized:
        return QStringLiteral("Session expired \u2014 please sign in again");
    case Kind::usageLimitReached:
        return QStringLiteral("You've reached your usage limit.");
    }
    return {};
}

std::optional<QString> BackendFailure::serverMessage() const
{
    // For the network and decoding kinds, detail holds a local explanation and not a body, so it
    // must not be parsed as one.
    if (kind != Kind::unexpectedStatus)
        return std::nullopt;
    return ErrorEnvelope::said(detail.toUtf8());
}

QString BackendFailure::logCode() const
{
    switch (kind) {
    case Kind::network:
        return QStringLiteral("network");
    case Kind::decodingFailed:
        return QStringLiteral("decoding_failed");
    case Kind::unexpectedStatus:
        return QStringLiteral("http_") + QString::number(status);
    case Kind::notAuthenticated:
        return QStringLiteral("not_authenticated");
    case Kind::unauthorized:
        return QStringLiteral("unauthorized");
    case Kind::usageLimitReached:
        return QStringLiteral("usage_limit");
    }
    return QStringLiteral("other");
}

} // namespace quorvik

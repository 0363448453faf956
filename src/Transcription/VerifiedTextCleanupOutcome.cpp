/*
 * Reads an outcome as pasteable text, log code or user message, chosen by kind alone, so a text
 * stored under another kind is not given out.
 */
#include "Transcription/VerifiedTextCleanupOutcome.h"

namespace quorvik {

std::optional<QString> VerifiedTextCleanupOutcome::verifiedText() const
{
    // A verified but empty text still comes back as a value, not as nullopt.
    if (kind == Kind::verified)
        return text;
    return std::nullopt;
}

QString VerifiedTextCleanupOutcome::logCode() const
{
    switch (kind) {
    case Kind::verified:
        return QStringLiteral("verified");
    case Kind::failed:
        return QStringLiteral("failed:") + code;
    case Kind::rejected:
        return QStringLiteral("rejected");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    }
    // Reached only when kind holds no named value. Without a default case, compilers can warn when
    // a new kind is not handled.
    return {};
}

QString VerifiedTextCleanupOutcome::failureMessage() const
{
    switch (kind) {
    case Kind::verified:
        return {};
    case Kind::failed:
        return QStringLiteral("AI reframe failed: ") + message;
    case Kind::rejected:
        return QStringLiteral("AI reframe did not pass verification; raw transcript was not pasted");
    case Kind::cancelled:
        return QStringLiteral("AI reframe cancelled; raw transcript was not pasted");
    }
    return {};
}

} // namespace quorvik

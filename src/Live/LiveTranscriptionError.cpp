/*
 * Maps each kind of live transcription failure to a readable sentence and to a short code, through
 * two independent switches over the same enum. Neither switch has a default, so a compiler that
 * warns about unhandled enumerators points at both when a kind is added. A value outside the enum
 * falls past them, to an empty description and the code "other".
 */
#include "Live/LiveTranscriptionError.h"

#include "Backend/BackendFailure.h"

namespace quorvik {

QString LiveTranscriptionError::description() const
{
    switch (kind) {
    case Kind::notAuthenticated:
        return BackendFailure::notAuthenticated().description();
    case Kind::connectFailed:
        return QStringLiteral("Couldn't connect to live transcription");
    case Kind::startFailed:
        return QStringLiteral("Couldn't start live transcription");
    case Kind::providerHandshakeTimedOut:
        return QStringLiteral("Live transcription didn't get ready in time");
    case Kind::notReady:
        return QStringLiteral("Live transcription isn't ready");
    case Kind::sendFailed:
        return QStringLiteral("Couldn't send audio to live transcription");
    case Kind::usageLimitReached:
        return BackendFailure::usageLimitReached().description();
    }
    return {};
}

QString LiveTranscriptionError::logCode() const
{
    switch (kind) {
    case Kind::notAuthenticated:
        return QStringLiteral("not_authenticated");
    case Kind::connectFailed:
        return QStringLiteral("connect_failed");
    case Kind::startFailed:
        return QStringLiteral("start_failed");
    case Kind::providerHandshakeTimedOut:
        return QStringLiteral("provider_handshake_timed_out");
    case Kind::notReady:
        return QStringLiteral("not_ready");
    case Kind::sendFailed:
        return QStringLiteral("send_failed");
    // The code is shorter than the enumerator's name, unlike the others, so a log search needs
    // this spelling.
    case Kind::usageLimitReached:
        return QStringLiteral("usage_limit");
    }
    return QStringLiteral("other");
}

} // namespace quorvik

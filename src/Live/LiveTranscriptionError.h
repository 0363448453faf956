#pragma once

#include <QString>

#include <cstddef>

namespace quorvik {

// The failures of the live transcription path: its socket client, the live capture
// and the recorder's live start.
struct LiveTranscriptionError {
    enum class Kind {
        notAuthenticated, // a live capture was to start without a token source
        connectFailed, // the socket could not be opened or prepared, or the start frame not sent
        startFailed, // the microphone did not start
        providerHandshakeTimedOut, // no "ready" within the start handshake wait
        notReady, // start or audio asked of a client that cannot take it
        sendFailed, // an audio frame could not be sent
        usageLimitReached, // the server refused the socket for the usage limit
    };

    Kind kind = Kind::connectFailed;

    bool operator==(const LiveTranscriptionError&) const = default;

    static LiveTranscriptionError notAuthenticated() { return { Kind::notAuthenticated }; }
    static LiveTranscriptionError connectFailed() { return { Kind::connectFailed }; }
    static LiveTranscriptionError startFailed() { return { Kind::startFailed }; }
    static LiveTranscriptionError providerHandshakeTimedOut() { return { Kind::providerHandshakeTimedOut }; }
    static LiveTranscriptionError notReady() { return { Kind::notReady }; }
    static LiveTranscriptionError sendFailed() { return { Kind::sendFailed }; }
    static LiveTranscriptionError usageLimitReached() { return { Kind::usageLimitReached }; }

    QString description() const;
    QString logCode() const;
};

inline std::size_t qHash(const LiveTranscriptionError& error, std::size_t seed = 0) noexcept
{
    return static_cast<std::size_t>(error.kind) ^ (seed * 31u);
}

} // namespace quorvik

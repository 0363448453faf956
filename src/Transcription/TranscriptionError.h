#pragma once

#include <QString>

namespace quorvik {

// The failures of batch transcription.
struct TranscriptionError {
    enum class Kind {
        providerFailure, // message
        decodingFailed, // message
        network, // message
        incompleteStream, // message
        cleanupFailed, // message
        unexpectedStatus, // status, body
        notAuthenticated,
        unauthorized,
        usageLimitReached,
        incompleteTranscript,
        // The caller cancelled the request (HttpCancellation). Never retried, and not
        // a failure of the backend: the capture is simply not transcribed this time.
        cancelled,
    };

    Kind kind = Kind::network;
    QString message; // the detail, or the body for UnexpectedStatus
    int status = 0;

    bool operator==(const TranscriptionError&) const = default;

    static TranscriptionError providerFailure(QString m) { return { Kind::providerFailure, std::move(m), 0 }; }
    static TranscriptionError decodingFailed(QString m) { return { Kind::decodingFailed, std::move(m), 0 }; }
    static TranscriptionError network(QString m) { return { Kind::network, std::move(m), 0 }; }
    static TranscriptionError incompleteStream(QString m) { return { Kind::incompleteStream, std::move(m), 0 }; }
    static TranscriptionError cleanupFailed(QString m) { return { Kind::cleanupFailed, std::move(m), 0 }; }
    static TranscriptionError unexpectedStatus(int s, QString body)
    {
        return { Kind::unexpectedStatus, std::move(body), s };
    }
    static TranscriptionError notAuthenticated() { return { Kind::notAuthenticated, {}, 0 }; }
    static TranscriptionError unauthorized() { return { Kind::unauthorized, {}, 0 }; }
    static TranscriptionError usageLimitReached() { return { Kind::usageLimitReached, {}, 0 }; }
    static TranscriptionError incompleteTranscript() { return { Kind::incompleteTranscript, {}, 0 }; }
    static TranscriptionError cancelled() { return { Kind::cancelled, {}, 0 }; }

    QString description() const;
    QString logCode() const;
    // Whether a speech text at hand may still be offered after this failure: only when
    // the failure lies in the clean-up or the completeness of the result.
    bool showsRawTranscriptCard() const;
    // Whether the error's own message tells the user something to act on.
    bool keepsActionableFailureMessage() const;
};

} // namespace quorvik

#pragma once

#include <QString>

namespace quorvik {

// The failures of batch transcription.
struct TranscriptionError {
    enum class Kind {
        ProviderFailure, // message
        DecodingFailed, // message
        Network, // message
        IncompleteStream, // message
        AiReframeFailed, // message
        UnexpectedStatus, // status, body
        NotAuthenticated,
        Unauthorized,
        UsageLimitReached,
        IncompleteTranscript,
    };

    Kind kind = Kind::Network;
    QString message; // the detail, or the body for UnexpectedStatus
    int status = 0;

    bool operator==(const TranscriptionError&) const = default;

    static TranscriptionError providerFailure(QString m) { return { Kind::ProviderFailure, std::move(m), 0 }; }
    static TranscriptionError decodingFailed(QString m) { return { Kind::DecodingFailed, std::move(m), 0 }; }
    static TranscriptionError network(QString m) { return { Kind::Network, std::move(m), 0 }; }
    static TranscriptionError incompleteStream(QString m) { return { Kind::IncompleteStream, std::move(m), 0 }; }
    static TranscriptionError aiReframeFailed(QString m) { return { Kind::AiReframeFailed, std::move(m), 0 }; }
    static TranscriptionError unexpectedStatus(int s, QString body)
    {
        return { Kind::UnexpectedStatus, std::move(body), s };
    }
    static TranscriptionError notAuthenticated() { return { Kind::NotAuthenticated, {}, 0 }; }
    static TranscriptionError unauthorized() { return { Kind::Unauthorized, {}, 0 }; }
    static TranscriptionError usageLimitReached() { return { Kind::UsageLimitReached, {}, 0 }; }
    static TranscriptionError incompleteTranscript() { return { Kind::IncompleteTranscript, {}, 0 }; }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik

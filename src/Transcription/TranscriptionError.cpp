#include "Transcription/TranscriptionError.h"

#include "Backend/BackendErrorText.h"

namespace quorvik {

QString TranscriptionError::description() const
{
    switch (kind) {
    case Kind::ProviderFailure:
        return QStringLiteral("Transcription failed: ") + message;
    case Kind::DecodingFailed:
        return BackendErrorText::decoding(message);
    case Kind::Network:
        return BackendErrorText::network(message);
    case Kind::IncompleteStream:
        return QStringLiteral("Incomplete transcription stream: ") + message;
    case Kind::AiReframeFailed:
        return QStringLiteral("AI formatting failed: ") + message;
    case Kind::UnexpectedStatus:
        return BackendErrorText::unexpectedStatus(status);
    case Kind::NotAuthenticated:
        return BackendErrorText::notSignedIn();
    case Kind::Unauthorized:
        return BackendErrorText::sessionExpired();
    case Kind::UsageLimitReached:
        return BackendErrorText::usageLimitReached();
    case Kind::IncompleteTranscript:
        return QStringLiteral("AI formatting omitted part of the transcript");
    }
    return {};
}

QString TranscriptionError::logCode() const
{
    switch (kind) {
    case Kind::ProviderFailure:
        return QStringLiteral("provider_failure");
    case Kind::DecodingFailed:
        return QStringLiteral("decoding_failed");
    case Kind::Network:
        return QStringLiteral("network");
    case Kind::IncompleteStream:
        return QStringLiteral("incomplete_stream");
    case Kind::AiReframeFailed:
        return QStringLiteral("ai_reframe_failed");
    case Kind::UnexpectedStatus:
        return QStringLiteral("http_") + QString::number(status);
    case Kind::NotAuthenticated:
        return QStringLiteral("not_authenticated");
    case Kind::Unauthorized:
        return QStringLiteral("unauthorized");
    case Kind::UsageLimitReached:
        return QStringLiteral("usage_limit");
    case Kind::IncompleteTranscript:
        return QStringLiteral("incomplete_transcript");
    }
    return QStringLiteral("other");
}

} // namespace quorvik

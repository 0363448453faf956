#include "Transcription/TranscriptionError.h"

#include "Backend/BackendErrorText.h"

namespace quorvik {

QString TranscriptionError::description() const
{
    switch (kind) {
    case Kind::providerFailure:
        return QStringLiteral("Transcription failed: ") + message;
    case Kind::decodingFailed:
        return BackendErrorText::decoding(message);
    case Kind::network:
        return BackendErrorText::network(message);
    case Kind::incompleteStream:
        return QStringLiteral("Incomplete transcription stream: ") + message;
    case Kind::cleanupFailed:
        return QStringLiteral("AI formatting failed: ") + message;
    case Kind::unexpectedStatus:
        return BackendErrorText::unexpectedStatus(status);
    case Kind::notAuthenticated:
        return BackendErrorText::notSignedIn();
    case Kind::unauthorized:
        return BackendErrorText::sessionExpired();
    case Kind::usageLimitReached:
        return BackendErrorText::usageLimitReached();
    case Kind::incompleteTranscript:
        return QStringLiteral("AI formatting omitted part of the transcript");
    case Kind::cancelled:
        return QStringLiteral("Transcription cancelled");
    }
    return {};
}

QString TranscriptionError::logCode() const
{
    switch (kind) {
    case Kind::providerFailure:
        return QStringLiteral("provider_failure");
    case Kind::decodingFailed:
        return QStringLiteral("decoding_failed");
    case Kind::network:
        return QStringLiteral("network");
    case Kind::incompleteStream:
        return QStringLiteral("incomplete_stream");
    case Kind::cleanupFailed:
        return QStringLiteral("ai_reframe_failed");
    case Kind::unexpectedStatus:
        return QStringLiteral("http_") + QString::number(status);
    case Kind::notAuthenticated:
        return QStringLiteral("not_authenticated");
    case Kind::unauthorized:
        return QStringLiteral("unauthorized");
    case Kind::usageLimitReached:
        return QStringLiteral("usage_limit");
    case Kind::incompleteTranscript:
        return QStringLiteral("incomplete_transcript");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    }
    return QStringLiteral("other");
}

bool TranscriptionError::showsRawTranscriptCard() const
{
    switch (kind) {
    case Kind::cleanupFailed:
    case Kind::incompleteTranscript:
        return true;
    case Kind::providerFailure:
    case Kind::decodingFailed:
    case Kind::network:
    case Kind::incompleteStream:
    case Kind::unexpectedStatus:
    case Kind::notAuthenticated:
    case Kind::unauthorized:
    case Kind::usageLimitReached:
    // A cancelled request was given up on purpose; it says nothing about the text.
    case Kind::cancelled:
        return false;
    }
    return false;
}

bool TranscriptionError::keepsActionableFailureMessage() const
{
    switch (kind) {
    case Kind::network:
    case Kind::notAuthenticated:
    case Kind::unauthorized:
    case Kind::usageLimitReached:
        return true;
    case Kind::providerFailure:
    case Kind::decodingFailed:
    case Kind::incompleteStream:
    case Kind::cleanupFailed:
    case Kind::unexpectedStatus:
    case Kind::incompleteTranscript:
    case Kind::cancelled:
        return false;
    }
    return false;
}

} // namespace quorvik

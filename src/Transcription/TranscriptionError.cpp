/*
 * Turns a batch transcription failure into a message and a log code, and decides what may be shown
 * with it. Backend failures pass both texts on from the wrapped error. A new kind has to be added
 * to all three switches, or it ends up with a null message, the code "other" and no raw transcript
 * card.
 */
#include "Transcription/TranscriptionError.h"

namespace quorvik {

QString TranscriptionError::description() const
{
    switch (kind) {
    case Kind::backend:
        return backend.description();
    case Kind::providerFailure:
        // `message` goes into the description but not into logCode(), whose codes for these kinds
        // are constant.
        return QStringLiteral("Transcription failed: ") + message;
    case Kind::incompleteStream:
        return QStringLiteral("Incomplete transcription stream: ") + message;
    case Kind::cleanupFailed:
        return QStringLiteral("AI formatting failed: ") + message;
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
    case Kind::backend:
        return backend.logCode();
    case Kind::providerFailure:
        return QStringLiteral("provider_failure");
    case Kind::incompleteStream:
        return QStringLiteral("incomplete_stream");
    case Kind::cleanupFailed:
        return QStringLiteral("ai_reframe_failed");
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
    case Kind::backend:
    case Kind::providerFailure:
    case Kind::incompleteStream:
    // A cancelled request was given up on purpose; it says nothing about the text.
    case Kind::cancelled:
        return false;
    }
    return false;
}

// The kind is tested first because `backend` only carries meaning for that kind. A network failure
// gives true, while providerFailure gives false even though it has a message.
bool TranscriptionError::keepsActionableFailureMessage() const
{
    // The transport and the account: an unreadable or unexpected answer is the server's.
    return kind == Kind::backend && (backend.kind == BackendFailure::Kind::network || backend.refusesAccount());
}

} // namespace quorvik

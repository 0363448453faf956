#include "Pipeline/TranscriptionErrorNotice.h"

#include "Pipeline/BackendFailureNotice.h"

namespace quorvik {

TranscriptionErrorNotice TranscriptionErrorNotice::forError(const TranscriptionError& error, bool asking)
{
    using Kind = TranscriptionError::Kind;
    const QString question = QStringLiteral("Couldn't transcribe the question");
    switch (error.kind) {
    case Kind::backend: {
        const BackendFailure& failure = error.backend;
        const IndicatorState state
            = BackendFailureNotice::indicator(failure, QStringLiteral("Network error — try again"),
                asking ? question : QStringLiteral("Server error — nothing was pasted"));
        if (failure.needsSignIn())
            return { QStringLiteral("Auth error during transcription"), state };
        if (failure.kind == BackendFailure::Kind::usageLimitReached)
            return { QStringLiteral("Usage limit reached during transcription"), state };
        if (failure.kind == BackendFailure::Kind::network)
            return { QStringLiteral("Network: %1").arg(failure.detail), state };
        return { QStringLiteral("Server returned unexpected response"), state };
    }
    case Kind::providerFailure:
    case Kind::incompleteStream:
    case Kind::cleanupFailed:
    // A cancelled request is never shown by the callers; should one arrive, it reads
    // as a failed transcription rather than as a server fault.
    case Kind::cancelled:
        return { QStringLiteral("Provider failure: %1").arg(error.logCode()),
            IndicatorState::error(asking ? question : QStringLiteral("Transcription failed — please try again")) };
    case Kind::incompleteTranscript:
        return { QStringLiteral("AI result failed transcript-integrity validation"),
            IndicatorState::error(asking ? question : QStringLiteral("Incomplete AI result — nothing was pasted")) };
    }
    return { QStringLiteral("Server returned unexpected response"),
        IndicatorState::error(asking ? question : QStringLiteral("Server error — nothing was pasted")) };
}

} // namespace quorvik

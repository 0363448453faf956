#pragma once

#include "Backend/BackendFailure.h"

#include <QString>

namespace quorvik {

// The kinds of TranscriptionError: `backend` for a BackendFailure, the rest its own.
enum class TranscriptionErrorKind {
    backend, // the error's `backend`
    providerFailure, // message
    incompleteStream, // message
    cleanupFailed, // message
    incompleteTranscript,
    // The caller cancelled the request (HttpCancellation). Never retried, and not
    // a failure of the backend: the capture is simply not transcribed this time.
    cancelled,
};

// The failures of batch transcription: a backend failure, or one of its own.
struct TranscriptionError : WithBackendFailure<TranscriptionError, TranscriptionErrorKind> {
    using WithBackendFailure::WithBackendFailure;

    bool operator==(const TranscriptionError&) const = default;

    static TranscriptionError providerFailure(QString m) { return { Kind::providerFailure, std::move(m) }; }
    static TranscriptionError incompleteStream(QString m) { return { Kind::incompleteStream, std::move(m) }; }
    static TranscriptionError cleanupFailed(QString m) { return { Kind::cleanupFailed, std::move(m) }; }
    static TranscriptionError incompleteTranscript() { return { Kind::incompleteTranscript }; }
    static TranscriptionError cancelled() { return { Kind::cancelled }; }

    QString description() const;
    QString logCode() const;
    // Whether a speech text at hand may still be offered after this failure: only when
    // the failure lies in the clean-up or the completeness of the result.
    bool showsRawTranscriptCard() const;
    // Whether the error's own message tells the user something to act on.
    bool keepsActionableFailureMessage() const;
};

} // namespace quorvik

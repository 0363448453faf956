#pragma once

#include <QString>

namespace quorvik {

// How the one transcription at the stop of a Parakeet capture ended.
struct ParakeetTranscription {
    enum class Kind {
        text, // the recogniser's text as it came, possibly empty
        failed, // the recogniser failed within its budget; `message` says why
        timedOut, // the budget ran out first
        skipped, // nothing was attempted: the capture was cancelled or the microphone failed
    };

    Kind kind = Kind::skipped;
    QString message; // the text of `text`, the description of `failed`, else empty

    static ParakeetTranscription transcribed(QString text) { return { Kind::text, std::move(text) }; }
    static ParakeetTranscription failure(QString description) { return { Kind::failed, std::move(description) }; }
    static ParakeetTranscription timedOut() { return { Kind::timedOut, {} }; }
    static ParakeetTranscription skipped() { return { Kind::skipped, {} }; }

    bool operator==(const ParakeetTranscription&) const = default;
};

} // namespace quorvik

/*
 * Turns an error's kind into a sentence, with the detail appended for the two kinds that carry
 * one, and into a fixed code that leaves the detail out.
 */
#include "OnDevice/SystemRecognizer/SpeechAnalyzerError.h"

namespace quorvik {

QString SpeechAnalyzerError::description() const
{
    switch (kind) {
    case Kind::modelUnavailable:
        return QStringLiteral("The speech model could not be loaded: ") + detail;
    case Kind::recognitionFailed:
        return QStringLiteral("Speech recognition failed: ") + detail;
    case Kind::busy:
        return QStringLiteral("The speech recogniser is busy with another dictation");
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // of an unhandled kind.
    return {};
}

QString SpeechAnalyzerError::logCode() const
{
    switch (kind) {
    case Kind::modelUnavailable:
        return QStringLiteral("model_unavailable");
    case Kind::recognitionFailed:
        return QStringLiteral("recognition_failed");
    case Kind::busy:
        return QStringLiteral("busy");
    }
    return {};
}

} // namespace quorvik

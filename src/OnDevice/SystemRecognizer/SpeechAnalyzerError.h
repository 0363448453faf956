#pragma once

#include <QString>

namespace quorvik {

// Why the system recogniser could not analyse: its model could not be loaded, or the
// recogniser itself failed (detail: its own words).
struct SpeechAnalyzerError {
    enum class Kind {
        modelUnavailable, // detail: what is missing or failed to load
        recognitionFailed, // detail: the recogniser's message
        busy, // another analysis holds the recogniser
    };

    Kind kind = Kind::recognitionFailed;
    QString detail;

    bool operator==(const SpeechAnalyzerError&) const = default;

    static SpeechAnalyzerError modelUnavailable(QString detail)
    {
        return { Kind::modelUnavailable, std::move(detail) };
    }
    static SpeechAnalyzerError recognitionFailed(QString detail)
    {
        return { Kind::recognitionFailed, std::move(detail) };
    }
    static SpeechAnalyzerError busy() { return { Kind::busy, {} }; }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik

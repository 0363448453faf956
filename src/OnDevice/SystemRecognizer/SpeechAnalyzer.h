#pragma once

#include "OnDevice/SystemRecognizer/SpeechAnalyzerError.h"
#include "OnDevice/SystemRecognizer/SpeechAudioFormat.h"
#include "OnDevice/SystemRecognizer/SpeechAudioStream.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <tl/expected.hpp>

#include <memory>
#include <optional>

namespace quorvik {

// One analysis of the system speech recogniser: it names the audio format it takes,
// prepares, reads one input stream while its results arrive, and is then either
// finalised through the end of the input or cancelled. Results are volatile (the
// current guess for the words since the last final, replacing the previous guess) or
// final; after the last one the results end, normally or with an error, exactly once.
// Main thread: every operation, every signal. Used once, then dropped.
class SpeechAnalyzer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechAnalyzer() override = default;

    // The format closest to the microphone's that the recogniser takes, or none.
    virtual QCoro::Task<std::optional<SpeechAudioFormat>> bestAvailableAudioFormat(SpeechAudioFormat considering) = 0;
    // Gets ready to analyse audio of the format (loads the model when it is not yet).
    [[nodiscard]] virtual QCoro::Task<tl::expected<void, SpeechAnalyzerError>> prepareToAnalyze(
        SpeechAudioFormat format)
        = 0;
    // Starts reading the stream; returns once the analysis runs.
    [[nodiscard]] virtual QCoro::Task<tl::expected<void, SpeechAnalyzerError>> start(
        std::shared_ptr<SpeechAudioStream> input)
        = 0;
    // Analyses everything up to the stream's end, delivers the last finals and ends the
    // results; returns after that (or once a cancel released it).
    [[nodiscard]] virtual QCoro::Task<tl::expected<void, SpeechAnalyzerError>> finalizeAndFinishThroughEndOfInput() = 0;
    // Stops at once, without further results; releases a pending finalisation.
    virtual QCoro::Task<> cancelAndFinishNow() = 0;

signals:
    void result(const QString& text, bool isFinal);
    void resultsFinished();
    void resultsFailed(const quorvik::SpeechAnalyzerError& error);
};

// Makes the analyses of the system recogniser for a locale; the recogniser's model
// may stay loaded between them.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    virtual std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString& locale) = 0;
    // Readies the model for the first analysis ahead of it, off the main thread, and
    // returns at once; nothing when it is ready or being readied already.
    virtual void prepare() { }
};

} // namespace quorvik

#pragma once

#include "OnDevice/SystemRecognizer/SpeechAnalyzer.h"

#include <QCoroSignal>
#include <QList>
#include <QPointer>
#include <QStringList>

namespace quorvik::test {

// An analysis that does what the test scripts. The test plays the recogniser through
// volatile(), final(), failResults() and finishResults(); the finalisation delivers
// `finalsAtFinalize` and ends the results, fails, or hangs until a cancel.
class FakeSpeechAnalyzer : public SpeechAnalyzer {
    Q_OBJECT
public:
    enum class Finalize { delivers, fails, hangs };

    std::optional<SpeechAudioFormat> format = SpeechAudioFormat { SpeechAudioFormat::Sample::int16, 16000.0 };
    std::optional<SpeechAnalyzerError> prepareError;
    std::optional<SpeechAnalyzerError> startError;
    Finalize finalize = Finalize::delivers;
    QStringList finalsAtFinalize;
    // The preparation waits for releasePrepare().
    bool holdPrepare = false;
    // A late final that arrives while the analysis is being cancelled.
    QString finalDuringCancel;

    // What the analysis was asked; it outlives the analysis, which its capture drops.
    struct Trace {
        QString locale;
        std::shared_ptr<SpeechAudioStream> input;
        int prepares = 0;
        int finalizes = 0;
        int cancels = 0;
        bool finalizing = false;
    };
    const std::shared_ptr<Trace> trace = std::make_shared<Trace>();

    QCoro::Task<std::optional<SpeechAudioFormat>> bestAvailableAudioFormat(SpeechAudioFormat) override
    {
        const auto answer = format;
        co_return answer;
    }
    QCoro::Task<tl::expected<void, SpeechAnalyzerError>> prepareToAnalyze(SpeechAudioFormat) override
    {
        ++trace->prepares;
        if (holdPrepare)
            co_await qCoro(this, &FakeSpeechAnalyzer::prepareReleased);
        const auto error = prepareError;
        if (error)
            co_return tl::unexpected(*error);
        co_return tl::expected<void, SpeechAnalyzerError> {};
    }
    QCoro::Task<tl::expected<void, SpeechAnalyzerError>> start(std::shared_ptr<SpeechAudioStream> stream) override
    {
        trace->input = std::move(stream);
        const auto error = startError;
        if (error)
            co_return tl::unexpected(*error);
        co_return tl::expected<void, SpeechAnalyzerError> {};
    }
    QCoro::Task<tl::expected<void, SpeechAnalyzerError>> finalizeAndFinishThroughEndOfInput() override
    {
        const std::shared_ptr<Trace> t = trace;
        ++t->finalizes;
        t->finalizing = true;
        if (finalize == Finalize::hangs) {
            co_await qCoro(this, &FakeSpeechAnalyzer::cancelled);
            t->finalizing = false;
            co_return tl::expected<void, SpeechAnalyzerError> {};
        }
        for (const QString& text : finalsAtFinalize)
            emit result(text, true);
        t->finalizing = false;
        if (finalize == Finalize::fails)
            co_return tl::unexpected(SpeechAnalyzerError::recognitionFailed(QStringLiteral("decoder stopped")));
        emit resultsFinished();
        co_return tl::expected<void, SpeechAnalyzerError> {};
    }
    QCoro::Task<> cancelAndFinishNow() override
    {
        ++trace->cancels;
        if (!finalDuringCancel.isEmpty())
            emit result(finalDuringCancel, true);
        emit cancelled();
        co_return;
    }

    void volatileResult(const QString& text) { emit result(text, false); }
    void finalResult(const QString& text) { emit result(text, true); }
    void failResults() { emit resultsFailed(SpeechAnalyzerError::recognitionFailed(QStringLiteral("lost the model"))); }
    void finishResults() { emit resultsFinished(); }
    void releasePrepare() { emit prepareReleased(); }

signals:
    void cancelled();
    void prepareReleased();
};

// Makes scripted analyses; `script` prepares each one as it is made.
class FakeSpeechRecognizer : public SpeechRecognizer {
public:
    std::function<void(FakeSpeechAnalyzer&)> script;
    QList<QPointer<FakeSpeechAnalyzer>> made;
    QList<std::shared_ptr<FakeSpeechAnalyzer::Trace>> traces;
    int prepared = 0; // calls of prepare()

    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString& locale) override
    {
        auto analyzer = std::make_unique<FakeSpeechAnalyzer>();
        analyzer->trace->locale = locale;
        traces.append(analyzer->trace);
        if (script)
            script(*analyzer);
        made.append(analyzer.get());
        return analyzer;
    }
    void prepare() override { ++prepared; }
    // The latest analysis while its capture holds it.
    FakeSpeechAnalyzer* last() const { return made.isEmpty() ? nullptr : made.last().data(); }
    FakeSpeechAnalyzer::Trace& lastTrace() const { return *traces.last(); }
};

} // namespace quorvik::test

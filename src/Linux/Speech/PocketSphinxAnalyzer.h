#pragma once

#include "OnDevice/SystemRecognizer/SpeechAnalyzer.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace quorvik {

class PocketSphinxRecognizer;

// One analysis on the shared PocketSphinx decoder. On the decoder thread, after each
// chunk a changed hypothesis is a volatile result, and the end of a stretch of speech
// that was heard as words ends the utterance, whose hypothesis is a final, then starts
// the next one; a stretch heard as nothing (a noise floor) stays in the utterance. The end
// of the input ends the last utterance and delivers its final; a cancel drops what is
// queued and delivers nothing more. Results reach the main thread in order.
class PocketSphinxAnalyzer : public SpeechAnalyzer {
    Q_OBJECT
public:
    static constexpr SpeechAudioFormat decoderFormat { SpeechAudioFormat::Sample::int16, 16000.0 };

    explicit PocketSphinxAnalyzer(PocketSphinxRecognizer& recognizer);
    ~PocketSphinxAnalyzer() override;

    QCoro::Task<std::optional<SpeechAudioFormat>> bestAvailableAudioFormat(SpeechAudioFormat considering) override;
    QCoro::Task<tl::expected<void, SpeechAnalyzerError>> prepareToAnalyze(SpeechAudioFormat format) override;
    QCoro::Task<tl::expected<void, SpeechAnalyzerError>> start(std::shared_ptr<SpeechAudioStream> input) override;
    QCoro::Task<tl::expected<void, SpeechAnalyzerError>> finalizeAndFinishThroughEndOfInput() override;
    QCoro::Task<> cancelAndFinishNow() override;

signals:
    void ended();

private:
    void deliver(const QString& text, bool isFinal);
    void finished();
    void failed(const SpeechAnalyzerError& error);
    void markEnded();

    QPointer<PocketSphinxRecognizer> m_recognizer;
    std::shared_ptr<SpeechAudioStream> m_stream;
    bool m_started = false;
    bool m_ended = false;
    bool m_cancelled = false;
    std::optional<SpeechAnalyzerError> m_error;
    // False once the analysis is gone: what the decoder thread posts checks it.
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorvik

#pragma once

#include "Linux/Speech/PocketSphinxConfig.h"
#include "Logging/Logger.h"
#include "OnDevice/SystemRecognizer/SpeechAnalyzer.h"
#include "Utilities/SerialQueue.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <optional>

namespace quorvik {

class PocketSphinxDecoder;

// The system speech recogniser on PocketSphinx. The decoder is loaded once, on the
// first analysis, and stays loaded for the next ones (a load takes a good half second
// and about 100 MB). It is not thread-safe, so it lives on a thread of its own, which
// runs one analysis after another: never two at once. Each analysis is a fresh
// utterance. Main thread.
class PocketSphinxRecognizer : public QObject, public SpeechRecognizer {
    Q_OBJECT
public:
    explicit PocketSphinxRecognizer(PocketSphinxConfig config = {}, QObject* parent = nullptr);
    // Ends a running analysis and frees the decoder.
    ~PocketSphinxRecognizer() override;

    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString& locale) override;
    // Loads the decoder on its thread; a failure is logged as the load logs it.
    void prepare() override;

    // Loads the decoder on its thread unless it is loaded already.
    QCoro::Task<tl::expected<void, SpeechAnalyzerError>> load();
    bool isLoaded() const;

    // For the analyses: runs on the decoder thread.
    SerialQueue& queue() { return m_queue; }
    PocketSphinxDecoder* decoder() const { return m_decoder.get(); } // decoder thread only
    void setActiveStream(const std::shared_ptr<SpeechAudioStream>& stream);

private:
    const Logger m_log { LogCategory::appleSpeech };
    const PocketSphinxConfig m_config;
    mutable std::mutex m_mutex;
    std::weak_ptr<SpeechAudioStream> m_activeStream;
    std::unique_ptr<PocketSphinxDecoder> m_decoder; // made, used and freed on the queue
    bool m_loaded = false; // main thread
    SerialQueue m_queue { QStringLiteral("com.quorvik.speech-decoder") };
};

} // namespace quorvik

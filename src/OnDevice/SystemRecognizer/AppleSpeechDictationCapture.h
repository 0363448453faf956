#pragma once

#include "Audio/MicCaptureError.h"
#include "Logging/Logger.h"
#include "OnDevice/OnDeviceDictationCapturing.h"
#include "OnDevice/SystemRecognizer/AppleSpeechAudioFeeder.h"
#include "OnDevice/SystemRecognizer/AppleSpeechStopResult.h"
#include "OnDevice/SystemRecognizer/SpeechAnalyzer.h"
#include "Utilities/ContinuousClock.h"
#include "Utilities/ContinuousSleep.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// One dictation on the system speech recogniser: the recorder's microphone session
// feeds one analysis through an AppleSpeechAudioFeeder; its volatile and final results
// are gathered while the user speaks, the level and the first words go to the
// recorder, and the stop finalises within 2 s. The result carries the finals, the
// flags that decide whether they can be trusted, and the whole recording for the
// cloud. Started once, then finished or cancelled (a cancel may come while the finish
// runs). Main thread; the buffer handler runs on the microphone queue.
class AppleSpeechDictationCapture : public QObject, public OnDeviceDictationCapturing {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds micTail { 150 };
    static constexpr std::chrono::milliseconds finalizeWatchdog { 2000 };
    static inline const QString noCompatibleFormatText
        = QStringLiteral("PocketSphinx has no audio format compatible with the microphone");
    static inline const QString cancelledWhileStartingText
        = QStringLiteral("The dictation was cancelled while starting");

    struct Collaborators {
        // The watchdog's sleep (continuousSleep when not given).
        Sleep sleep;
        // Measures the finalisation (ContinuousClock::now when not given).
        std::function<ContinuousInstant()> clock;
    };

    // `recognizer` outlives the capture.
    AppleSpeechDictationCapture(
        QString locale, SpeechRecognizer& recognizer, Collaborators collaborators = {}, QObject* parent = nullptr);
    ~AppleSpeechDictationCapture() override;

    QString engineLabel() const override { return QStringLiteral("PocketSphinx"); }
    [[nodiscard]] QCoro::Task<tl::expected<void, OnDeviceEngineError>> start(
        std::shared_ptr<MicCaptureSession> session, Callbacks callbacks) override;
    QCoro::Task<OnDeviceStopResult> finishOnDevice() override;
    QCoro::Task<> cancel() override;
    QCoro::Task<AppleSpeechStopResult> finish();

    // For tests: what the results so far amount to.
    const QString& finalizedText() const { return m_finalizedText; }
    const QString& volatileText() const { return m_volatileText; }
    bool finalizeTimedOut() const { return m_finalizeTimedOut; }

signals:
    // The results stopped being read (ended, failed, or given up).
    void resultsTaskEnded();

private:
    QCoro::Task<tl::expected<void, MicCaptureError>> startMic(
        std::shared_ptr<MicCaptureSession> session, std::shared_ptr<AppleSpeechAudioFeeder> feeder);
    void startResults();
    void cancelResults();
    void endResults();
    void consume(const QString& text, bool isFinal);
    void micFailed(const MicCaptureError& error);
    QCoro::Task<> watchFinalize(std::shared_ptr<bool> watchdogCancelled);
    QCoro::Task<> cancelAnalyzer();
    void tearDown();

    const Logger m_log { LogCategory::appleSpeech };
    const QString m_locale;
    SpeechRecognizer& m_recognizer;
    Collaborators m_collaborators;
    std::shared_ptr<MicCaptureSession> m_session;
    // Shared with the operations still awaiting it when the capture lets go.
    std::shared_ptr<SpeechAnalyzer> m_analyzer;
    std::shared_ptr<AppleSpeechAudioFeeder> m_feeder;
    bool m_resultsRunning = false; // the results are being read
    QString m_finalizedText;
    QString m_volatileText;
    bool m_sawWords = false;
    bool m_recognitionFailed = false;
    bool m_resultsEnded = false;
    bool m_finalizeTimedOut = false;
    std::optional<MicCaptureError> m_captureFailure;
    bool m_cancelled = false;
    std::function<void(float)> m_onLevel;
    std::function<void()> m_onSpeech;
    std::function<void()> m_onFailure;
    QList<QMetaObject::Connection> m_resultConnections;
    // False once the capture is gone: deliveries from the microphone queue and
    // coroutines that resume later check it on the main thread.
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorvik

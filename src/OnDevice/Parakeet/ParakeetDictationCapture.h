#pragma once

#include "Audio/MicLevelScale.h"
#include "Logging/Logger.h"
#include "OnDevice/OnDeviceDictationCapturing.h"
#include "OnDevice/Parakeet/ParakeetAudioAccumulator.h"
#include "OnDevice/Parakeet/ParakeetDeadline.h"
#include "OnDevice/Parakeet/ParakeetStopResult.h"
#include "OnDevice/Parakeet/ParakeetTranscriber.h"
#include "Utilities/ContinuousClock.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// The Parakeet engine's capture: it records the whole dictation (nothing is recognised
// while the user speaks), reports the input level, and at stop transcribes the
// recording once within its budget. Main thread only, but for the microphone's buffer
// handler, which touches only the accumulator, the throttle and the coalescer.
class ParakeetDictationCapture : public QObject, public OnDeviceDictationCapturing {
    Q_OBJECT
public:
    struct Options {
        ParakeetDeadline::Timer deadlineTimer; // the pool timer when not given
        LevelThrottle::Clock levelClock; // steady_clock when not given
        std::function<ContinuousInstant()> clock; // ContinuousClock::now when not given
    };

    static constexpr std::chrono::milliseconds micTail { 150 };

    explicit ParakeetDictationCapture(std::shared_ptr<ParakeetTranscriber> transcriber, Options options = {});
    ~ParakeetDictationCapture() override;

    QString engineLabel() const override { return QStringLiteral("Parakeet"); }
    // `onSpeech` is never called: this engine hears nothing before the stop.
    [[nodiscard]] QCoro::Task<tl::expected<void, OnDeviceEngineError>> start(
        std::shared_ptr<MicCaptureSession> session, Callbacks callbacks) override;
    QCoro::Task<ParakeetStopResult> finish();
    QCoro::Task<OnDeviceStopResult> finishOnDevice() override;
    QCoro::Task<> cancel() override;

private:
    struct Relay;

    QCoro::Task<ParakeetTranscription> transcribe(std::vector<float> samples);
    void handleFailure(const MicCaptureError& error);
    void deliverLevel(float level);

    const Logger m_log { LogCategory::parakeet };
    const std::shared_ptr<ParakeetTranscriber> m_transcriber;
    const std::shared_ptr<ParakeetAudioAccumulator> m_accumulator = std::make_shared<ParakeetAudioAccumulator>();
    Options m_options;
    const std::shared_ptr<Relay> m_relay;
    std::shared_ptr<MicCaptureSession> m_session;
    std::optional<MicCaptureError> m_captureFailure;
    bool m_cancelled = false;
    Callbacks m_callbacks;
};

} // namespace quorvik

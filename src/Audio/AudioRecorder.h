#pragma once

#include "Audio/AACFileWriter.h"
#include "Audio/AudioInput.h"
#include "Audio/AudioRecorderError.h"
#include "Audio/AudioRecorderState.h"
#include "Audio/InterruptedRecording.h"
#include "Audio/MicCaptureSession.h"
#include "Audio/MicLevelScale.h"
#include "Logging/Logger.h"
#include "Utilities/ContinuousClock.h"
#include "Utilities/ContinuousTimer.h"

#include <QObject>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class UserDefaults;

// Records one utterance from the microphone into a temporary AAC file and hands back
// the bytes of the finished file. Each recording checks (and if need be requests)
// microphone access, opens its own capture session ("batch-recorder"), encodes every
// buffer on the capture queue, publishes a level about 30 times a second, reports the
// 180 s cap through `onAutoStop`, and stops after a 0.15 s tail. The file lives in the
// program's private temporary folder (0600, created new) and is removed on every way
// out. A microphone failure in the middle of a recording keeps what was captured
// before it and hands it to `onInterruptedCapture`. Main thread only; one start at a
// time (the owner guards against overlapping starts).
class AudioRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvik::AudioRecorderState state READ state NOTIFY stateChanged)
    Q_PROPERTY(float currentLevel READ currentLevel NOTIFY currentLevelChanged)
public:
    struct Collaborators {
        // Asks for microphone access once per process (the shell's MicPermission);
        // without it an undetermined permission counts as refused.
        std::function<QCoro::Task<bool>()> requestMicAccessOnce;
        // Brings the program to the front before it prompts or points to the settings.
        std::function<void()> activateApplication;
        // Opens the desktop's sound settings; true when a settings program started.
        std::function<bool()> openMicrophoneSettings;
        // Waits out the stop's tail (a real timer when not given).
        MicCaptureSession::Sleep tailSleep;
        // The cap timer (a ContinuousTimer when not given).
        std::unique_ptr<ContinuousTimer> autoStopTimer;
        // Start and stop instants (ContinuousClock::now when not given).
        std::function<ContinuousInstant()> clock;
        // The level throttle's clock (steady_clock when not given).
        LevelThrottle::Clock levelClock;
    };

    static constexpr std::chrono::seconds maxDuration { 180 };
    static constexpr std::chrono::milliseconds stopTail { 150 };
    static constexpr const char* temporaryFilePrefix = "quorvik-";

    AudioRecorder(
        AudioInput& input, UserDefaults& defaults, Collaborators collaborators = {}, QObject* parent = nullptr);
    // Stops a running capture and removes its file: nothing of the voice stays behind.
    ~AudioRecorder() override;

    AudioRecorderState state() const { return m_state; }
    float currentLevel() const { return m_currentLevel; }
    std::optional<qint64> lastDurationMs() const { return m_lastDurationMs; }

    [[nodiscard]] QCoro::Task<tl::expected<void, AudioRecorderError>> start();
    QCoro::Task<std::optional<QByteArray>> stop();
    // Ends a recording at once and discards its audio.
    QCoro::Task<> cancel();
    // Turns `denied` or `error` back into `idle`.
    void prepareForNextCapture();

    // Called on the main thread when the cap is reached and after a capture or
    // encoder failure during a recording; the owner decides whether to stop.
    std::function<void()> onAutoStop;
    // Called once, on the main thread, with the audio captured before a microphone
    // failure cut a recording short (before onAutoStop). Without it that audio is lost.
    std::function<void(InterruptedRecording)> onInterruptedCapture;

    // The file of the running recording, if any.
    std::optional<QString> currentFile() const { return m_currentURL; }
    // Frames encoded into the running recording so far (0 when none runs).
    qint64 recordedFrameCount() const { return m_writer ? m_writer->encodedFrameCount() : 0; }

signals:
    void stateChanged();
    void currentLevelChanged();

private:
    struct Relay;
    struct Teardown {
        std::optional<MicCaptureError> captureFailure;
        std::optional<QString> encoderFailure;
        std::shared_ptr<AACFileWriter> writer;
    };

    void setState(const AudioRecorderState& state);
    void setLevel(float level);
    void handleCaptureFailure(const MicCaptureError& error, const QUuid& recordingID);
    void handleEncodeFailure(const QString& message, const QUuid& recordingID);
    Teardown teardown(std::optional<MicCaptureError> tailFailure);
    void keepInterruptedAudio(const QString& file, const MicCaptureError& failure, const Teardown& torn);
    void autoStopFired();

    const Logger m_log { LogCategory::audioRecorder };
    AudioInput& m_input;
    UserDefaults& m_defaults;
    Collaborators m_collaborators;
    std::shared_ptr<Relay> m_relay;

    AudioRecorderState m_state;
    float m_currentLevel = 0;
    std::shared_ptr<MicCaptureSession> m_capture;
    std::shared_ptr<AACFileWriter> m_writer;
    std::optional<QString> m_currentURL;
    std::optional<ContinuousInstant> m_startedAt;
    std::optional<QUuid> m_recordingID;
    std::optional<qint64> m_lastDurationMs;
    std::optional<QString> m_stoppingURL;
};

} // namespace quorvik

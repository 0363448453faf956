#pragma once

#include "Audio/AudioInputDevice.h"
#include "Audio/AudioPCMBuffer.h"
#include "Audio/CaptureStopGate.h"
#include "Audio/MicBufferSink.h"
#include "Audio/MicCaptureError.h"
#include "Audio/MicCaptureFailureState.h"
#include "Logging/Logger.h"
#include "Utilities/SerialQueue.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QUuid>

#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// The one path by which the program takes audio from a microphone. Each owner holds
// its own session, named by a context label that prefixes every log line and names
// the session's capture queue ("com.quorvik.mic-capture." + label). Configuration,
// starting and stopping the stream and every buffer delivery run on that queue; the
// owner's buffer callback is called there with 16 kHz mono float buffers. Trouble
// while capturing reaches the owner at most once per capture (generation).
// The public operations are called on the main thread.
class MicCaptureSession {
public:
    using BufferHandler = MicBufferSink::BufferHandler;
    using FailureHandler = MicCaptureFailureState::Handler;
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    static constexpr double sampleRate = 16000.0;
    static constexpr int channelCount = 1;
    static constexpr std::chrono::milliseconds standardTail { 150 };

    // `sleep` waits out the tail of stopAfterTail (a timer when not given).
    MicCaptureSession(QString context, AudioInput& input, UserDefaults& defaults, Sleep sleep = {});
    // Owners stop a capture before they drop its session.
    ~MicCaptureSession();

    MicCaptureSession(const MicCaptureSession&) = delete;
    MicCaptureSession& operator=(const MicCaptureSession&) = delete;

    // Configures ahead of a capture when microphone access is granted; never starts it.
    QCoro::Task<> prewarm();
    // Opens a capture generation and starts the stream on the queue without waiting.
    [[nodiscard]] QCoro::Task<tl::expected<void, MicCaptureError>> start(
        FailureHandler onFailure, BufferHandler onBuffer);
    // Stops at once; returns the closed generation's failure. Safe at any time.
    std::optional<MicCaptureError> stop();
    // Keeps capturing for the tail, delivers every buffer queued until then, then stops.
    QCoro::Task<std::optional<MicCaptureError>> stopAfterTail(std::chrono::milliseconds tail);

    std::optional<MicCaptureError> lastFailure() const { return m_failureState->lastFailure(); }
    QString activeDeviceName() const { return m_activeDeviceName; }
    const QString& context() const { return m_context; }
    QString queueLabel() const { return m_queue.label(); }

private:
    struct Configured {
        AudioInputDeviceInfo device;
        AudioCaptureStream* stream = nullptr;
    };
    using Configuration = tl::expected<Configured, MicCaptureError>;

    QCoro::Task<Configuration> runConfiguration();
    Configuration configure(const QString& savedUniqueID); // on the queue
    std::function<void(const MicCaptureError&)> makeFailurePublisher(const QUuid& generation) const;
    void installFailureObservers(
        const Configured& configured, const std::function<void(const MicCaptureError&)>& publish);
    void removeFailureObservers();
    std::optional<MicCaptureError> closeGeneration();
    QCoro::Task<> detachBehindQueuedDeliveries();

    // False once the session is gone: a coroutine that resumes after its session was
    // dropped (its owner let go during a hop to the queue or the tail) stops there.
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    const Logger m_log { LogCategory::audioDevice };
    const QString m_context;
    AudioInput& m_input;
    AudioInputDevice m_devices;
    Sleep m_sleep;
    std::shared_ptr<MicBufferSink> m_sink = std::make_shared<MicBufferSink>();
    CaptureStopGate m_gate;
    QList<QMetaObject::Connection> m_failureObservers;
    const std::shared_ptr<MicCaptureFailureState> m_failureState = std::make_shared<MicCaptureFailureState>();
    std::optional<QUuid> m_captureGeneration;
    QString m_activeDeviceName = QStringLiteral("unknown");
    std::unique_ptr<AudioCaptureStream> m_stream; // owned and used on the queue only
    SerialQueue m_queue; // last: it finishes its work first
};

} // namespace quorvik

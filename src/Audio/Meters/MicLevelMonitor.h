#pragma once

#include "Audio/AudioInputDevice.h"
#include "Audio/Meters/MicState.h"
#include "Logging/Logger.h"
#include "Utilities/SerialQueue.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class UserDefaults;

// The level monitor behind the test-microphone dialog. It opens its own capture on
// the selected microphone (else the default) in the device's own format, unconverted,
// on its queue "com.quorvik.mic-monitor", and publishes `level` on a 60 dB window
// (linear in dB from -60 to 0 dBFS RMS of the first channel) at most every 0.05 s.
// May be started any number of times. Each start is numbered: levels and runtime
// errors of an earlier start are dropped. Main thread, except the buffer callback.
class MicLevelMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(quorvik::MicState state READ state NOTIFY stateChanged)
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds publishInterval { 50 };

    // `clock` times the publications (steady_clock when not given).
    MicLevelMonitor(AudioInput& input, UserDefaults& defaults, Clock clock = {}, QObject* parent = nullptr);
    ~MicLevelMonitor() override;

    float level() const { return m_level; }
    MicState state() const { return m_state; }

    // Opens and starts the capture (waiting for the queue), or publishes why it cannot.
    // No effect while running.
    QCoro::Task<> start();
    // Stops the capture and publishes idle with level 0. Always allowed; also wins
    // over a start still waiting for the queue.
    void stop();

    // The level of one buffer, read by its own sample format (unsigned 8-bit, signed
    // 16- and 32-bit integers, 32-bit float; first channel of interleaved frames; never
    // past its bytes); none for a buffer without data or in any other layout.
    static std::optional<float> level(const CapturedAudioBuffer& buffer);

signals:
    void levelChanged();
    void stateChanged();

private:
    struct Relay;
    void publish(float level, quint64 generation);
    void handleRuntimeError(const QString& detail, quint64 generation);
    void setLevel(float level);
    void setState(MicState state);

    const Logger m_log { LogCategory::micMonitor };
    AudioInput& m_input;
    AudioInputDevice m_devices;
    Clock m_clock;
    std::shared_ptr<Relay> m_relay;
    float m_level = 0;
    MicState m_state = MicState::idle;
    quint64 m_generation = 0; // the current start's number
    std::optional<quint64> m_startingGeneration; // of the start waiting for the queue
    std::optional<std::chrono::steady_clock::time_point> m_lastPublish;
    std::unique_ptr<AudioCaptureStream> m_stream; // owned and used on the queue only
    SerialQueue m_queue { QStringLiteral("com.quorvik.mic-monitor") }; // last: finishes its work first
};

} // namespace quorvik

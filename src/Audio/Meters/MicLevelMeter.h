#pragma once

#include "Audio/AudioInput.h"
#include "Audio/Meters/MeterState.h"
#include "Audio/MicCaptureSession.h"
#include "Audio/MicLevelScale.h"
#include "Logging/Logger.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class UserDefaults;

// Whether a meter of this launch holds the microphone open. One run at a time: a run
// counts once its capture has started without failure (a failed first start, no
// microphone plugged in yet, lets the next one try) and ends when its meter stops.
// Shared by every meter; main thread only.
struct MeteringLaunch {
    bool hasStartedMeteringThisLaunch = false;
    bool startInFlight = false; // a start is opening its capture now

    static MeteringLaunch& shared();
};

// The live input level while the user checks the microphone during onboarding. It
// takes its audio through the same path as dictation (its own "mic-meter" capture
// session on the device dictation would use), asks for microphone access when the user
// was never asked, and publishes `level` (0...1, the 50 dB scale of MicLevelScale) at
// most 30 times a second, and `state`. Main thread only.
class MicLevelMeter : public QObject {
    Q_OBJECT
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(float db READ db NOTIFY levelChanged)
    Q_PROPERTY(quorvik::MeterState state READ state NOTIFY stateChanged)
public:
    struct Collaborators {
        // The shell's MicPermission.requestAccessOnce(); without it an undetermined
        // permission counts as refused.
        std::function<QCoro::Task<bool>()> requestMicAccessOnce;
        // Brings the program to the front before the permission prompt.
        std::function<void()> activateApplication;
        // The launch's metering record (MeteringLaunch::shared() when not given).
        MeteringLaunch* launch = nullptr;
        // The level throttle's clock (steady_clock when not given).
        LevelThrottle::Clock levelClock;
    };

    MicLevelMeter(AudioInput& input, UserDefaults& defaults, QObject* parent = nullptr);
    MicLevelMeter(AudioInput& input, UserDefaults& defaults, Collaborators collaborators, QObject* parent = nullptr);
    ~MicLevelMeter() override;

    float level() const { return m_level; }
    MeterState state() const { return m_state; }
    // The level in dB full scale on the meter's window: level 0 is -50, level 1 is 0.
    float db() const { return m_level * 50.0f - 50.0f; }

    // Returns when the attempt is over; the outcome is `state`.
    QCoro::Task<> start();
    // Ends the current run, if any; also wins over a start still waiting.
    void stop();

signals:
    void levelChanged();
    void stateChanged();

private:
    struct Relay;
    void setLevel(float level);
    void setState(MeterState state);

    const Logger m_log { LogCategory::micMeter };
    AudioInput& m_input;
    UserDefaults& m_defaults;
    Collaborators m_collaborators;
    std::shared_ptr<Relay> m_relay;
    float m_level = 0;
    MeterState m_state = MeterState::idle;
    std::shared_ptr<MicCaptureSession> m_capture;
    std::optional<QUuid> m_meteringID;
    quint64 m_attempt = 0; // bumped by every stop: a waiting start that finds it moved is stale
};

} // namespace quorvik

#pragma once

#include "Audio/AudioInputDevice.h"
#include "Audio/Meters/BluetoothMicrophonePrompt.h"
#include "Logging/Logger.h"
#include "Utilities/ContinuousTimer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// Offers, once per connection, to make a newly connected Bluetooth microphone the one
// used for capture. Watches the audio input's connect and disconnect news, queues the
// offers, publishes the one shown at a time (`prompt`), closes it by itself after the
// display duration, and applies the user's answer to the saved microphone choice.
// Draws nothing. Main thread only.
class BluetoothMicrophoneMonitor : public QObject {
    Q_OBJECT
public:
    // Waits out a shown prompt's display duration.
    using Wait = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    using TimerFactory = std::function<std::unique_ptr<ContinuousTimer>()>;

    static constexpr std::chrono::seconds standardDisplayDuration { 5 };

    // Without `wait`, a prompt waits on a ContinuousTimer (made by `makeTimer`, a real
    // one when not given), which counts through a suspend of the computer.
    BluetoothMicrophoneMonitor(AudioInput& input, UserDefaults& defaults,
        std::chrono::milliseconds displayDuration = standardDisplayDuration, Wait wait = {},
        TimerFactory makeTimer = {}, QObject* parent = nullptr);

    const std::optional<BluetoothMicrophonePrompt>& prompt() const { return m_prompt; }

    // Starts watching; only the first call does anything.
    void start();
    // The user's answer to the shown prompt; ignored when none is shown.
    void choose(BluetoothMicrophoneChoice choice);
    void deviceConnected(const QString& uniqueID, const QString& name, const std::optional<QString>& currentUniqueID,
        const std::optional<QString>& currentName);
    void deviceDisconnected(const QString& uniqueID, const QString& name);

signals:
    void promptChanged();

private:
    void handleConnected(const AudioInputDeviceInfo& device);
    void handleDisconnected(const AudioInputDeviceInfo& device);
    void presentNextPrompt();
    void scheduleDismissal(const QString& uniqueID);
    void finishCurrentPrompt();
    void setPrompt(std::optional<BluetoothMicrophonePrompt> prompt);

    const Logger m_log { LogCategory::bluetoothMicrophone };
    AudioInput& m_input;
    AudioInputDevice m_devices;
    const std::chrono::milliseconds m_displayDuration;
    Wait m_wait;
    std::optional<BluetoothMicrophonePrompt> m_prompt;
    QSet<QString> m_connectedIDs;
    QList<BluetoothMicrophonePrompt> m_queuedPrompts;
    // Numbers the dismissals: finishing or rescheduling bumps it, so a wait that ends
    // after its prompt was finished (a task cannot be cancelled) does nothing.
    quint64 m_dismissal = 0;
    bool m_started = false;
};

} // namespace quorvik

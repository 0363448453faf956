#pragma once

#include "Audio/AudioInput.h"

#include <QString>

#include <optional>

namespace quorvik {

class UserDefaults;

// Which microphone a capture opens: the user's saved choice ("mic.deviceID", a
// device's unique ID; empty or absent means the system default), with the fallbacks
// and the log lines that show what was found. Keeps no state of its own: every call
// asks the audio server afresh. A saved device that is missing stays saved, so it is
// used again once it returns.
class AudioInputDevice {
public:
    AudioInputDevice(AudioInput& input, UserDefaults& defaults);

    // The saved choice, empty when absent. Reads the settings: main thread.
    QString selectedUniqueID() const;
    // The device of the saved choice, or none for the system default. Main thread.
    std::optional<AudioInputDeviceInfo> selectedCaptureDevice(const QString& context) const;
    // The same for a saved choice read earlier; any thread (capture queues use it).
    std::optional<AudioInputDeviceInfo> captureDevice(const QString& savedUniqueID, const QString& context) const;
    // Logs whether the stream a capture configured really reads the expected device.
    void verifyActiveDevice(
        const AudioCaptureStream* stream, const AudioInputDeviceInfo& expected, const QString& context) const;
    // Stores a choice (the empty string for the system default).
    void select(const QString& uniqueID);
    // The device recording would use if the given device were not there.
    std::optional<AudioInputDeviceInfo> currentCaptureDevice(const QString& excludedUniqueID) const;
    // The best non-Bluetooth microphone other than the given one.
    std::optional<AudioInputDeviceInfo> preferredSystemCaptureDevice(const QString& excludedUniqueID) const;
    bool isBluetooth(const AudioInputDeviceInfo& device) const;

    AudioInput& input() const { return m_input; }

private:
    std::optional<AudioInputDeviceInfo> microphone(const QString& uniqueID) const;
    QString defaultInputDescription() const;
    void logAvailableInputs() const;

    AudioInput& m_input;
    UserDefaults& m_defaults;
};

} // namespace quorvik

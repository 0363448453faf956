/*
 * Decides which microphone to use from the saved choice, the server's default input and the list
 * of devices, and logs what it found. Capture code resolves the saved ID through captureDevice(),
 * where no result means the system default, and can afterwards have verifyActiveDevice() compare
 * the opened stream with that device. The two fallback queries leave out one given device:
 * currentCaptureDevice() tries the saved choice, then the default, and hands over to
 * preferredSystemCaptureDevice() when neither fits. Lookups of a particular ID go through
 * microphone(), which turns monitor sources away.
 */
#include "Audio/AudioInputDevice.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Logging/Logger.h"

#include <QStringList>

namespace quorvik {

namespace {
const Logger& audioDeviceLog()
{
    // A function-local static is built once, on first use, even when several capture threads
    // arrive here together.
    static const Logger logger(LogCategory::audioDevice);
    return logger;
}
} // namespace

AudioInputDevice::AudioInputDevice(AudioInput& input, UserDefaults& defaults)
    : m_input(input)
    , m_defaults(defaults)
{
}

QString AudioInputDevice::selectedUniqueID() const
{
    return m_defaults.stringValue(SettingsKeys::micDeviceID).value_or(QString());
}

std::optional<AudioInputDeviceInfo> AudioInputDevice::selectedCaptureDevice(const QString& context) const
{
    return captureDevice(selectedUniqueID(), context);
}

// An empty result covers two cases, no saved choice and a saved device that is missing; only the
// log tells them apart, the second as an error followed by the list of inputs. The saved setting
// is not touched in either case.
std::optional<AudioInputDeviceInfo> AudioInputDevice::captureDevice(
    const QString& savedUniqueID, const QString& context) const
{
    if (savedUniqueID.isEmpty()) {
        audioDeviceLog().info(
            QStringLiteral("[%1] using system default input: %2"), context, defaultInputDescription());
        return std::nullopt;
    }
    const auto device = microphone(savedUniqueID);
    if (!device) {
        audioDeviceLog().error(QStringLiteral("[%1] saved mic '%2' not present — falling back to system default: %3"),
            context, savedUniqueID, defaultInputDescription());
        logAvailableInputs();
        return std::nullopt;
    }
    audioDeviceLog().info(QStringLiteral("[%1] capture device set to '%2' (uid %3, hardware %4 Hz)"), context,
        device->name, savedUniqueID, wholeHertz(device->nominalSampleRate));
    return device;
}

// Only logs; the stream is neither stopped nor changed, so a caller learns nothing from the
// return. Devices are compared by unique ID, since two of the same model can share a name.
void AudioInputDevice::verifyActiveDevice(
    const AudioCaptureStream* stream, const AudioInputDeviceInfo& expected, const QString& context) const
{
    if (!stream) {
        audioDeviceLog().error(QStringLiteral("[%1] session has no device input after configuration — expected '%2'"),
            context, expected.name);
        return;
    }
    if (stream->deviceUniqueID() == expected.uniqueID) {
        audioDeviceLog().info(QStringLiteral("[%1] verified session input is '%2'"), context, stream->deviceName());
        return;
    }
    audioDeviceLog().error(
        QStringLiteral("[%1] WRONG INPUT DEVICE — expected '%2' (%3) but the session is on '%4' (%5). "
                       "Recording would capture the wrong microphone."),
        context, expected.name, expected.uniqueID, stream->deviceName(), stream->deviceUniqueID());
}

// Stores the ID without checking that such a device exists; a wrong or absent one shows up later,
// when captureDevice() falls back.
void AudioInputDevice::select(const QString& uniqueID)
{
    m_defaults.setValue(SettingsKeys::micDeviceID, uniqueID);
    audioDeviceLog().info(QStringLiteral("Microphone selection changed to '%1'"),
        uniqueID.isEmpty() ? QStringLiteral("system default") : uniqueID);
}

// With a saved choice A and A excluded, the default input is returned unless it is A as well; then
// the search goes on among the non-Bluetooth devices. A Bluetooth microphone can still be returned
// here, as the saved choice or as the default.
std::optional<AudioInputDeviceInfo> AudioInputDevice::currentCaptureDevice(const QString& excludedUniqueID) const
{
    const QString saved = selectedUniqueID();
    if (!saved.isEmpty() && saved != excludedUniqueID) {
        if (auto device = microphone(saved))
            return device;
    }
    if (auto fallback = m_input.defaultDevice(); fallback && fallback->uniqueID != excludedUniqueID)
        return fallback;
    return preferredSystemCaptureDevice(excludedUniqueID);
}

// Preference runs from the system default, if it is among the candidates, to a built-in
// microphone, to the first candidate in the server's order. If the default is a Bluetooth headset
// and the others are a USB and a built-in microphone, the built-in one wins. The result is empty
// when nothing but Bluetooth or the excluded device is left.
std::optional<AudioInputDeviceInfo> AudioInputDevice::preferredSystemCaptureDevice(
    const QString& excludedUniqueID) const
{
    QList<AudioInputDeviceInfo> candidates;
    for (const AudioInputDeviceInfo& device : m_input.devices()) {
        if (device.uniqueID != excludedUniqueID && !isBluetooth(device))
            candidates.append(device);
    }
    if (const auto fallback = m_input.defaultDevice()) {
        for (const AudioInputDeviceInfo& c : candidates) {
            if (c.uniqueID == fallback->uniqueID)
                return fallback;
        }
    }
    for (const AudioInputDeviceInfo& c : candidates) {
        if (c.transport == AudioTransport::builtIn)
            return c;
    }
    if (!candidates.isEmpty())
        return candidates.front();
    return std::nullopt;
}

bool AudioInputDevice::isBluetooth(const AudioInputDeviceInfo& device) const
{
    // The transport is read afresh: a device that has gone away is not Bluetooth.
    const auto current = m_input.device(device.uniqueID);
    // An unknown transport counts as not Bluetooth, so such a device stays a candidate in
    // preferredSystemCaptureDevice().
    if (!current || !current->transport)
        return false;
    return *current->transport == AudioTransport::bluetooth || *current->transport == AudioTransport::bluetoothLE;
}

std::optional<AudioInputDeviceInfo> AudioInputDevice::microphone(const QString& uniqueID) const
{
    auto device = m_input.device(uniqueID);
    if (!device || !device->isMicrophone)
        return std::nullopt;
    return device;
}

QString AudioInputDevice::defaultInputDescription() const
{
    const auto device = m_input.defaultDevice();
    return device ? device->name : QStringLiteral("unknown");
}

void AudioInputDevice::logAvailableInputs() const
{
    QStringList names;
    for (const AudioInputDeviceInfo& device : m_input.devices()) {
        // Sources that report no input channels are left out of the line.
        if (device.inputChannels > 0)
            names.append(device.name);
    }
    audioDeviceLog().info(QStringLiteral("Available input devices: %1"), names.join(QStringLiteral(", ")));
}

} // namespace quorvik

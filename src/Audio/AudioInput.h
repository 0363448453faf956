#pragma once

#include "Audio/AudioCaptureStream.h"

#include <QList>
#include <QObject>
#include <QString>

#include <tl/expected.hpp>

#include <memory>
#include <optional>

namespace quorvik {

// How a device is attached, as the audio server describes it.
enum class AudioTransport { other, builtIn, usb, bluetooth, bluetoothLE };

struct AudioInputDeviceInfo {
    QString uniqueID; // stable across reconnects: the server's name of the source
    QString name; // the server's description: log lines and the Microphone page
    // What the Microphone page says under the name: the maker as the server reports it,
    // else the kind of device (form factor, bus or class, the first the server gives).
    QString manufacturer;
    QString typeIdentifier;
    // None when the server could not say (the device is gone, or never was).
    std::optional<AudioTransport> transport;
    double nominalSampleRate = 0;
    int inputChannels = 0;
    // A monitor of an output is not a microphone: it is never captured from.
    bool isMicrophone = true;

    bool operator==(const AudioInputDeviceInfo&) const = default;
};

enum class MicrophoneAuthorization { notDetermined, restricted, denied, authorized };

// The case's name, as the log writes it.
inline QString authorizationText(MicrophoneAuthorization a)
{
    switch (a) {
    case MicrophoneAuthorization::notDetermined:
        return QStringLiteral("notDetermined");
    case MicrophoneAuthorization::restricted:
        return QStringLiteral("restricted");
    case MicrophoneAuthorization::denied:
        return QStringLiteral("denied");
    case MicrophoneAuthorization::authorized:
        return QStringLiteral("authorized");
    }
    return QStringLiteral("unknown");
}

// The machine's audio inputs: discovery, the default input, capture streams, and
// news of devices that come and go. Every query asks the audio server afresh and may
// be called from any thread.
class AudioInput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioInput() override = default;

    virtual MicrophoneAuthorization authorization() const = 0;
    // The microphones, in the server's order (monitor sources left out).
    virtual QList<AudioInputDeviceInfo> devices() const = 0;
    // Any source with that unique ID, monitors included.
    virtual std::optional<AudioInputDeviceInfo> device(const QString& uniqueID) const = 0;
    // The server's default input, when there is one.
    virtual std::optional<AudioInputDeviceInfo> defaultDevice() const = 0;
    // Opens a stream that delivers 16 kHz mono float on the calling thread (converted
    // when the device cannot give that format); the error is a short reason.
    [[nodiscard]] virtual tl::expected<std::unique_ptr<AudioCaptureStream>, QString> open(
        const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer)
        = 0;
    // Opens a stream in the device's own format, unconverted; every buffer carries its
    // AudioStreamDescription. For level meters that measure the device as it is.
    [[nodiscard]] virtual tl::expected<std::unique_ptr<AudioCaptureStream>, QString> openUnconverted(
        const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer)
        = 0;

signals:
    // Both may be emitted on any thread.
    void deviceConnected(const quorvik::AudioInputDeviceInfo& device);
    void deviceDisconnected(const quorvik::AudioInputDeviceInfo& device);
};

} // namespace quorvik

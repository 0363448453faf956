#pragma once

#include "Audio/AudioInput.h"

#include <memory>

namespace quorvik {

// The machine's audio inputs through the PulseAudio server (or PipeWire's PulseAudio
// service). Devices, their bus and Bluetooth properties and the default input come
// from the server's own source list; capture streams are Qt Multimedia sources.
// Devices that come, go or get suspended are reported on the object's own thread.
class PulseAudioInput : public AudioInput {
    Q_OBJECT
public:
    // How streams get to 16 kHz mono float.
    enum class Conversion {
        server, // ask the server for that format whenever the device accepts it
        inProcess, // always take the device's own format and convert here
    };

    explicit PulseAudioInput(Conversion conversion = Conversion::server, QObject* parent = nullptr);
    ~PulseAudioInput() override;

    bool isConnected() const;

    MicrophoneAuthorization authorization() const override;
    QList<AudioInputDeviceInfo> devices() const override;
    std::optional<AudioInputDeviceInfo> device(const QString& uniqueID) const override;
    std::optional<AudioInputDeviceInfo> defaultDevice() const override;
    [[nodiscard]] tl::expected<std::unique_ptr<AudioCaptureStream>, QString> open(
        const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer) override;
    [[nodiscard]] tl::expected<std::unique_ptr<AudioCaptureStream>, QString> openUnconverted(
        const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer) override;

    // The transport that a source's properties describe.
    static AudioTransport transportFromProperties(const QString& bus, const QString& api, const QString& profile,
        const QString& codec, const QString& formFactor);

signals:
    // A source was suspended by the server while it may be in use.
    void deviceSuspended(const QString& uniqueID);

private:
    [[nodiscard]] tl::expected<std::unique_ptr<AudioCaptureStream>, QString> openStream(
        const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer, bool unconverted);

    struct Server;
    std::unique_ptr<Server> m_server;
    Conversion m_conversion;
};

} // namespace quorvik

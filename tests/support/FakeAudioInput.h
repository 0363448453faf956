#pragma once

#include "Audio/AudioInput.h"

#include <QList>
#include <QPointer>

#include <mutex>
#include <span>
#include <vector>

namespace quorvik::test {

// A capture stream driven by the test. Buffers pushed from the test thread reach the
// stream's own thread (the capture queue) in push order, like a real device's.
class FakeCaptureStream : public AudioCaptureStream {
    Q_OBJECT
public:
    FakeCaptureStream(AudioInputDeviceInfo device, BufferHandler onBuffer);

    QString deviceUniqueID() const override { return m_device.uniqueID; }
    QString deviceName() const override { return m_device.name; }
    void start() override;
    void stop() override;
    bool isRunning() const override;
    void deliverPending() override;

    // Queues one buffer for delivery on the stream's thread.
    void push(const CapturedAudioBuffer& buffer);
    void pushSamples(std::span<const float> samples);
    // Returns once every buffer pushed before has been handed to the stream's handler
    // (called from another thread than the stream's).
    void waitUntilDelivered();
    // Holds a buffer that only a drain (deliverPending) hands over.
    void holdPending(const CapturedAudioBuffer& buffer);

    int startCount() const;
    int stopCount() const;

private:
    const AudioInputDeviceInfo m_device;
    const BufferHandler m_onBuffer;
    mutable std::mutex m_mutex;
    bool m_running = false;
    int m_starts = 0;
    int m_stops = 0;
    std::vector<CapturedAudioBuffer> m_pending;
};

// Scripted audio inputs: a list of devices, a default, the permission, failures to
// open, and streams the test drives.
class FakeAudioInput : public AudioInput {
    Q_OBJECT
public:
    static AudioInputDeviceInfo makeDevice(const QString& id, const QString& name,
        std::optional<AudioTransport> transport = AudioTransport::other, bool isMicrophone = true);

    void setDevices(QList<AudioInputDeviceInfo> devices);
    void setDefaultID(const QString& id);
    void setAuthorization(MicrophoneAuthorization a);
    // The next opens fail with this reason (an empty reason lets them succeed again).
    void setOpenFailure(const QString& reason);
    // Takes a device away and announces it, as the server does when one is unplugged.
    void unplug(const QString& id);

    int openCount() const;
    FakeCaptureStream* lastStream() const;

    MicrophoneAuthorization authorization() const override;
    QList<AudioInputDeviceInfo> devices() const override;
    std::optional<AudioInputDeviceInfo> device(const QString& uniqueID) const override;
    std::optional<AudioInputDeviceInfo> defaultDevice() const override;
    tl::expected<std::unique_ptr<AudioCaptureStream>, QString> open(
        const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer) override;
    // Streams the test fills with buffers of any format (openUnconvertedCount counts them).
    tl::expected<std::unique_ptr<AudioCaptureStream>, QString> openUnconverted(
        const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer) override;
    int openUnconvertedCount() const;

private:
    int m_unconvertedOpens = 0;
    mutable std::mutex m_mutex;
    QList<AudioInputDeviceInfo> m_devices;
    QString m_defaultID;
    MicrophoneAuthorization m_authorization = MicrophoneAuthorization::authorized;
    QString m_openFailure;
    int m_opens = 0;
    QPointer<FakeCaptureStream> m_lastStream;
};

// 32-bit float mono samples in the capture format.
CapturedAudioBuffer canonicalBuffer(std::span<const float> samples);

} // namespace quorvik::test

#pragma once

#include "Audio/AudioInput.h"

#include <QAudioDevice>
#include <QAudioFormat>

#include <functional>
#include <memory>

class QAudioSource;
class QIODevice;

namespace quorvik {

// A capture stream on a Qt Multimedia audio source. Asks the device for 16 kHz mono
// float; when the device cannot give that (or conversion in-process is asked for),
// takes the device's own format and converts every block. Unconverted, it delivers
// the device's own format as it comes.
class QtAudioCaptureStream : public AudioCaptureStream {
    Q_OBJECT
public:
    enum class Delivery {
        canonical, // 16 kHz mono float, from the server when it can, else converted here
        convertInProcess, // the device's format, always converted here
        unconverted, // the device's own format, as it comes
    };

    QtAudioCaptureStream(
        const QAudioDevice& device, const AudioInputDeviceInfo& info, BufferHandler onBuffer, Delivery delivery);
    ~QtAudioCaptureStream() override;

    // Asked when the stream breaks off: is the device still there?
    void setDevicePresence(std::function<bool()> isPresent) { m_isPresent = std::move(isPresent); }

    QString deviceUniqueID() const override { return m_info.uniqueID; }
    QString deviceName() const override { return m_info.name; }
    void start() override;
    void stop() override;
    bool isRunning() const override;
    void deliverPending() override;

    // The format the source was opened with.
    QAudioFormat sourceFormat() const;

private:
    class Converter;

    void onStateChanged();

    AudioInputDeviceInfo m_info;
    BufferHandler m_onBuffer;
    std::function<bool()> m_isPresent;
    std::unique_ptr<QAudioSource> m_source;
    std::unique_ptr<Converter> m_converter;
    QIODevice* m_io = nullptr;
    bool m_stopping = false;
};

} // namespace quorvik

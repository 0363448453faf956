#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace quorvik {

// The sample layout of captured bytes, described the way the buffer sink checks it.
struct AudioStreamDescription {
    static constexpr quint32 linearPCM = 0x6C70636D; // 'lpcm'
    static constexpr quint32 floatFlag = 1;
    static constexpr quint32 signedIntegerFlag = 4;
    static constexpr quint32 nonInterleavedFlag = 32; // one plane per channel, one after the other

    double sampleRate = 0;
    quint32 formatID = linearPCM;
    quint32 formatFlags = 0;
    quint32 bytesPerFrame = 0;
    quint32 channelsPerFrame = 0;
    quint32 bitsPerChannel = 0;

    // 16 kHz, one channel, 32-bit float: what every capture asks the audio server for.
    static AudioStreamDescription float32Mono(double sampleRate = 16000.0)
    {
        return { sampleRate, linearPCM, floatFlag, 4, 1, 32 };
    }
};

// A rate as a whole number for log lines: 0 for a rate that is no number or infinite
// (casting those to an integer is undefined), and clamped to ±1e12 Hz otherwise.
inline qint64 wholeHertz(double rate)
{
    if (!std::isfinite(rate))
        return 0;
    return qint64(std::clamp(rate, -1e12, 1e12));
}

// One block of captured audio as the platform hands it over.
struct CapturedAudioBuffer {
    bool valid = true;
    bool dataReady = true;
    std::optional<AudioStreamDescription> format;
    std::optional<QByteArray> data;
};

// One open capture stream on one input device. Created on the capture queue by
// AudioInput::open; it lives, starts, stops and delivers its buffers on that thread.
// Its signals may be emitted on any thread.
class AudioCaptureStream : public QObject {
    Q_OBJECT
public:
    using BufferHandler = std::function<void(const CapturedAudioBuffer&)>;

    using QObject::QObject;
    ~AudioCaptureStream() override = default;

    // The device this stream really reads from.
    virtual QString deviceUniqueID() const = 0;
    virtual QString deviceName() const = 0;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Hands over, at once, whatever has been captured and not delivered yet.
    virtual void deliverPending() = 0;

signals:
    // The stream broke off; the detail is a short sentence fit for the user.
    void runtimeError(const QString& detail);
    // The audio server suspended the stream without being asked to.
    void interrupted();
    // The stream ended because its device went away.
    void deviceLost();
};

} // namespace quorvik

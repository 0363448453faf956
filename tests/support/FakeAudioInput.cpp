#include "support/FakeAudioInput.h"

#include <QMetaObject>

namespace quorvik::test {

CapturedAudioBuffer canonicalBuffer(std::span<const float> samples)
{
    CapturedAudioBuffer b;
    b.format = AudioStreamDescription::float32Mono();
    b.data = QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size_bytes()));
    return b;
}

FakeCaptureStream::FakeCaptureStream(AudioInputDeviceInfo device, BufferHandler onBuffer)
    : m_device(std::move(device))
    , m_onBuffer(std::move(onBuffer))
{
}

void FakeCaptureStream::start()
{
    std::lock_guard lock(m_mutex);
    m_running = true;
    ++m_starts;
}

void FakeCaptureStream::stop()
{
    std::lock_guard lock(m_mutex);
    m_running = false;
    ++m_stops;
}

bool FakeCaptureStream::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void FakeCaptureStream::deliverPending()
{
    std::vector<CapturedAudioBuffer> pending;
    {
        std::lock_guard lock(m_mutex);
        pending.swap(m_pending);
    }
    for (const CapturedAudioBuffer& b : pending)
        m_onBuffer(b);
}

void FakeCaptureStream::push(const CapturedAudioBuffer& buffer)
{
    // Delivered even when stopped: a late buffer must be stopped by the session itself.
    QMetaObject::invokeMethod(
        this, [this, buffer] { m_onBuffer(buffer); }, Qt::QueuedConnection);
}

void FakeCaptureStream::pushSamples(std::span<const float> samples)
{
    push(canonicalBuffer(samples));
}

void FakeCaptureStream::waitUntilDelivered()
{
    // Queued behind every push: once it has run, they all have.
    QMetaObject::invokeMethod(
        this, [] {}, Qt::BlockingQueuedConnection);
}

void FakeCaptureStream::holdPending(const CapturedAudioBuffer& buffer)
{
    std::lock_guard lock(m_mutex);
    m_pending.push_back(buffer);
}

int FakeCaptureStream::startCount() const
{
    std::lock_guard lock(m_mutex);
    return m_starts;
}

int FakeCaptureStream::stopCount() const
{
    std::lock_guard lock(m_mutex);
    return m_stops;
}

AudioInputDeviceInfo FakeAudioInput::makeDevice(
    const QString& id, const QString& name, std::optional<AudioTransport> transport, bool isMicrophone)
{
    AudioInputDeviceInfo d;
    d.uniqueID = id;
    d.name = name;
    d.transport = transport;
    d.nominalSampleRate = 48000;
    d.inputChannels = isMicrophone ? 1 : 2;
    d.isMicrophone = isMicrophone;
    return d;
}

void FakeAudioInput::setDevices(QList<AudioInputDeviceInfo> devices)
{
    std::lock_guard lock(m_mutex);
    m_devices = std::move(devices);
}

void FakeAudioInput::setDefaultID(const QString& id)
{
    std::lock_guard lock(m_mutex);
    m_defaultID = id;
}

void FakeAudioInput::setAuthorization(MicrophoneAuthorization a)
{
    std::lock_guard lock(m_mutex);
    m_authorization = a;
}

void FakeAudioInput::setOpenFailure(const QString& reason)
{
    std::lock_guard lock(m_mutex);
    m_openFailure = reason;
}

void FakeAudioInput::unplug(const QString& id)
{
    std::optional<AudioInputDeviceInfo> gone;
    {
        std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < m_devices.size(); ++i) {
            if (m_devices[i].uniqueID == id) {
                gone = m_devices.takeAt(i);
                break;
            }
        }
    }
    if (gone)
        emit deviceDisconnected(*gone);
}

int FakeAudioInput::openCount() const
{
    std::lock_guard lock(m_mutex);
    return m_opens;
}

FakeCaptureStream* FakeAudioInput::lastStream() const
{
    std::lock_guard lock(m_mutex);
    return m_lastStream.data();
}

MicrophoneAuthorization FakeAudioInput::authorization() const
{
    std::lock_guard lock(m_mutex);
    return m_authorization;
}

QList<AudioInputDeviceInfo> FakeAudioInput::devices() const
{
    std::lock_guard lock(m_mutex);
    QList<AudioInputDeviceInfo> result;
    for (const AudioInputDeviceInfo& d : m_devices) {
        if (d.isMicrophone)
            result.append(d);
    }
    return result;
}

std::optional<AudioInputDeviceInfo> FakeAudioInput::device(const QString& uniqueID) const
{
    std::lock_guard lock(m_mutex);
    for (const AudioInputDeviceInfo& d : m_devices) {
        if (d.uniqueID == uniqueID)
            return d;
    }
    return std::nullopt;
}

std::optional<AudioInputDeviceInfo> FakeAudioInput::defaultDevice() const
{
    return m_defaultID.isEmpty() ? std::nullopt : device(m_defaultID);
}

tl::expected<std::unique_ptr<AudioCaptureStream>, QString> FakeAudioInput::open(
    const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer)
{
    std::lock_guard lock(m_mutex);
    ++m_opens;
    if (!m_openFailure.isEmpty())
        return tl::unexpected(m_openFailure);
    auto stream = std::make_unique<FakeCaptureStream>(device, std::move(onBuffer));
    m_lastStream = stream.get();
    return std::unique_ptr<AudioCaptureStream>(std::move(stream));
}

} // namespace quorvik::test

namespace quorvik::test {

tl::expected<std::unique_ptr<AudioCaptureStream>, QString> FakeAudioInput::openUnconverted(
    const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_unconvertedOpens;
    }
    return open(device, std::move(onBuffer));
}

int FakeAudioInput::openUnconvertedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_unconvertedOpens;
}

} // namespace quorvik::test

/*
 * Takes audio from a Qt source in blocks and hands them to the buffer handler, as they are or
 * resampled to 16 kHz mono float. The constructor settles the format and whether a converter is
 * needed. After start(), each readyRead leads to deliverPending(), which drains the source and
 * calls the handler on the same thread. State changes that stop() did not cause become
 * interruption, device-loss or error signals.
 */
#include "Linux/Audio/QtAudioCaptureStream.h"

#include <QAudioSource>
#include <QIODevice>

#include "Audio/FFmpegLibrary.h"

namespace quorvik {

namespace {
QAudioFormat canonicalFormat()
{
    QAudioFormat f;
    f.setSampleRate(16000);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Float);
    return f;
}

// For stereo Int16 this gives 2 channels, 16 bits per channel and 4 bytes per frame.
AudioStreamDescription describe(const QAudioFormat& f)
{
    AudioStreamDescription d;
    d.sampleRate = f.sampleRate();
    d.channelsPerFrame = quint32(f.channelCount());
    d.bitsPerChannel = quint32(f.bytesPerSample() * 8);
    d.bytesPerFrame = quint32(f.bytesPerFrame());
    if (f.sampleFormat() == QAudioFormat::Float)
        d.formatFlags = AudioStreamDescription::floatFlag;
    else if (f.sampleFormat() == QAudioFormat::Int16 || f.sampleFormat() == QAudioFormat::Int32)
        d.formatFlags = AudioStreamDescription::signedIntegerFlag;
    else
        d.formatFlags = 0; // unsigned 8-bit
    return d;
}

// These are the interleaved sample formats, matching Qt's buffers. An unknown format maps to none,
// which makes the resampler's set-up fail.
AVSampleFormat avFormat(QAudioFormat::SampleFormat f)
{
    switch (f) {
    case QAudioFormat::UInt8:
        return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
        return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
        return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
        return AV_SAMPLE_FMT_FLT;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

QString errorText(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("the audio stream could not be opened");
    case QAudio::IOError:
        return QStringLiteral("the audio stream stopped delivering data");
    case QAudio::UnderrunError:
        return QStringLiteral("the audio stream ran out of data");
    case QAudio::FatalError:
        return QStringLiteral("the connection to the audio server was lost");
    case QAudio::NoError:
        break;
    }
    return {};
}
} // namespace

// Resamples and downmixes interleaved blocks of the device's format to 16 kHz mono float.
class QtAudioCaptureStream::Converter {
public:
    explicit Converter(const QAudioFormat& from)
        : m_bytesPerFrame(from.bytesPerFrame())
    {
        if (!FFmpegLibrary::load())
            return; // not valid
        AVChannelLayout in;
        av_channel_layout_default(&in, from.channelCount());
        AVChannelLayout out = AV_CHANNEL_LAYOUT_MONO;
        if (swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_FLT, 16000, &in, avFormat(from.sampleFormat()),
                from.sampleRate(), 0, nullptr)
                < 0
            || swr_init(m_swr) < 0) {
            // Freeing also sets the pointer to null, which is what isValid() tests.
            swr_free(&m_swr);
        }
        av_channel_layout_uninit(&in);
    }
    ~Converter()
    {
        if (m_swr)
            swr_free(&m_swr);
    }

    bool isValid() const { return m_swr != nullptr; }

    // Returns an empty array while the resampler holds back its input, and also when it fails. At
    // 48 kHz, 480 input frames become about 160 output frames, or 640 bytes at 4 bytes per float
    // sample.
    QByteArray convert(const QByteArray& bytes)
    {
        const int inFrames = m_bytesPerFrame > 0 ? int(bytes.size() / m_bytesPerFrame) : 0;
        // An upper bound that includes samples kept from earlier blocks; the array is cut to the
        // real count after the conversion.
        const int capacity = swr_get_out_samples(m_swr, inFrames);
        if (capacity <= 0)
            return {};
        QByteArray out(qsizetype(capacity) * 4, Qt::Uninitialized);
        auto* outPtr = reinterpret_cast<uint8_t*>(out.data());
        const auto* inPtr = reinterpret_cast<const uint8_t*>(bytes.constData());
        const int produced = swr_convert(m_swr, &outPtr, capacity, &inPtr, inFrames);
        out.resize(produced > 0 ? qsizetype(produced) * 4 : 0);
        return out;
    }

private:
    SwrContext* m_swr = nullptr;
    int m_bytesPerFrame = 0;
};

QtAudioCaptureStream::QtAudioCaptureStream(
    const QAudioDevice& device, const AudioInputDeviceInfo& info, BufferHandler onBuffer, Delivery delivery)
    : m_info(info)
    , m_onBuffer(std::move(onBuffer))
{
    QAudioFormat format = canonicalFormat();
    if (delivery == Delivery::unconverted) {
        format = device.preferredFormat();
    } else if (delivery == Delivery::convertInProcess || !device.isFormatSupported(format)) {
        format = device.preferredFormat();
        auto converter = std::make_unique<Converter>(format);
        // A device whose preferred format already is 16 kHz mono float needs no converter. Without
        // one, deliverPending() describes each block by the source's own format.
        if (converter->isValid() && format != canonicalFormat())
            m_converter = std::move(converter);
    }
    m_source = std::make_unique<QAudioSource>(device, format);
    connect(m_source.get(), &QAudioSource::stateChanged, this, &QtAudioCaptureStream::onStateChanged);
}

QtAudioCaptureStream::~QtAudioCaptureStream()
{
    if (isRunning())
        stop();
}

QAudioFormat QtAudioCaptureStream::sourceFormat() const
{
    return m_source->format();
}

void QtAudioCaptureStream::start()
{
    if (isRunning())
        return; // starting a running stream would reopen it and lose what it holds
    // Cleared before the source starts, so that a failure to open reaches onStateChanged() and is
    // reported.
    m_stopping = false;
    // The source owns the returned device, which is null when it could not start; isRunning() then
    // stays false.
    m_io = m_source->start();
    if (m_io)
        connect(m_io, &QIODevice::readyRead, this, &QtAudioCaptureStream::deliverPending);
}

void QtAudioCaptureStream::stop()
{
    // Set before the source is stopped, because stopping changes its state and would otherwise be
    // handled as an event of the device.
    m_stopping = true;
    if (m_io)
        disconnect(m_io, nullptr, this, nullptr);
    m_io = nullptr;
    m_source->stop();
}

bool QtAudioCaptureStream::isRunning() const
{
    const QAudio::State s = m_source->state();
    // An idle source is open but has no data at the moment, so it still counts as running; a
    // suspended one does not.
    return m_io != nullptr && (s == QAudio::ActiveState || s == QAudio::IdleState);
}

// Callers can also run this directly to fetch what is waiting. That must happen before stop(),
// which drops the device and turns this into a no-op.
void QtAudioCaptureStream::deliverPending()
{
    if (!m_io)
        return;
    QByteArray bytes = m_io->readAll();
    if (bytes.isEmpty())
        return;
    CapturedAudioBuffer buffer;
    if (m_converter) {
        buffer.format = AudioStreamDescription::float32Mono();
        buffer.data = m_converter->convert(bytes);
        if (buffer.data->isEmpty())
            return; // the resampler is still filling its window
    } else {
        buffer.format = describe(m_source->format());
        buffer.data = std::move(bytes);
    }
    m_onBuffer(buffer);
}

void QtAudioCaptureStream::onStateChanged()
{
    if (m_stopping)
        return;
    const QAudio::State state = m_source->state();
    if (state == QAudio::SuspendedState) {
        emit interrupted();
    } else if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError) {
        // The presence check separates an unplugged device from a failing stream. When none was
        // set, the stop is reported as an error with its text.
        if (m_isPresent && !m_isPresent())
            emit deviceLost();
        else
            emit runtimeError(errorText(m_source->error()));
    }
}

} // namespace quorvik

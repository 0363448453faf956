/*
 * Turns a recording into one block of interleaved samples and lets a QAudioSink pull them from a
 * QBuffer. Decoding, the choice of device and the choice of sample format happen in open, which
 * reports their failures as text; the constructor only wires buffer and sink together. play, pause
 * and stop drive the sink, while onStateChanged watches for its end and emits ended, with an empty
 * text after a full run or a reason after a failure. Once m_done is set the player is spent and
 * play refuses.
 */
#include "Linux/Audio/QtAudioPlayer.h"

#include "Audio/AudioFileReader.h"

#include <QAudioSink>
#include <QMediaDevices>

#include <limits>

namespace quorvik {

namespace {

// An underrun gives an empty text, just like no error: a sink also reports it when the samples
// simply run out. onStateChanged takes an empty text as no failure.
QString sinkErrorText(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError:
        return {};
    case QAudio::OpenError:
        return QStringLiteral("the audio output could not be opened");
    case QAudio::IOError:
        return QStringLiteral("the audio output failed");
    case QAudio::UnderrunError:
        return {};
    case QAudio::FatalError:
        return QStringLiteral("the audio output is not available");
    }
    return QStringLiteral("the audio output failed");
}

} // namespace

tl::expected<std::unique_ptr<AudioPlayer>, QString> QtAudioPlayer::open(const QString& path, const QAudioDevice& output)
{
    auto decoded = AudioFileReader::readAll(path);
    if (!decoded)
        return tl::unexpected(decoded.error());
    if (decoded->frameLength() == 0)
        return tl::unexpected(QStringLiteral("the recording holds no audio"));
    const QAudioDevice device = output.isNull() ? QMediaDevices::defaultAudioOutput() : output;
    if (device.isNull())
        return tl::unexpected(QStringLiteral("no audio output"));

    QAudioFormat format;
    format.setSampleRate(int(decoded->sampleRate));
    format.setChannelCount(decoded->channelCount());
    format.setSampleFormat(QAudioFormat::Float);
    // Float matches the decoded samples, so it is tried first. Nothing is resampled: a device that
    // takes this rate and channel count in neither format is an error.
    const bool asFloat = device.isFormatSupported(format);
    if (!asFloat) {
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return tl::unexpected(QStringLiteral("the audio output cannot play %1 Hz audio").arg(format.sampleRate()));
    }

    // Interleaved, in the sink's sample format.
    const qsizetype frames = decoded->frameLength();
    const int channels = decoded->channelCount();
    QByteArray pcm;
    // One second of 48000 Hz stereo takes 48000 * 2 * 4 = 384000 bytes as float and 192000 as
    // Int16.
    pcm.resize(frames * channels * (asFloat ? qsizetype(sizeof(float)) : qsizetype(sizeof(qint16))));
    if (asFloat) {
        auto* out = reinterpret_cast<float*>(pcm.data());
        for (qsizetype i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                *out++ = decoded->channels[size_t(c)][size_t(i)];
    } else {
        auto* out = reinterpret_cast<qint16*>(pcm.data());
        // Clamping comes before scaling because a decoded sample may exceed full scale: 1.5 would
        // become 49150, which does not fit a qint16, but is held at 32767. The cast drops the
        // fraction, so 0.5 gives 16383.
        for (qsizetype i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                *out++ = qint16(std::clamp(decoded->channels[size_t(c)][size_t(i)], -1.0f, 1.0f) * 32767.0f);
    }
    auto sink = std::make_unique<QAudioSink>(device, format);
    return std::unique_ptr<AudioPlayer>(new QtAudioPlayer(std::move(pcm), std::move(sink)));
}

QtAudioPlayer::QtAudioPlayer(QByteArray pcm, std::unique_ptr<QAudioSink> sink)
    : m_pcm(std::move(pcm))
    , m_sink(std::move(sink))
{
    // The buffer keeps a pointer to m_pcm, not a copy. m_pcm is declared before m_source and
    // m_sink, so it is destroyed after both.
    m_source.setBuffer(&m_pcm);
    m_source.open(QIODevice::ReadOnly);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &QtAudioPlayer::onStateChanged);
}

QtAudioPlayer::~QtAudioPlayer()
{
    if (m_sink) {
        // Stopping changes the sink's state, which must not call back into a player being
        // destroyed.
        disconnect(m_sink.get(), nullptr, this, nullptr);
        m_sink->stop();
    }
}

bool QtAudioPlayer::play()
{
    if (m_done || !m_sink)
        return false;
    // The sink is started once; later calls resume it after a pause, and a call while it is
    // already playing changes nothing.
    if (!m_started) {
        m_started = true;
        m_sink->start(&m_source);
    } else if (m_sink->state() == QAudio::SuspendedState) {
        m_sink->resume();
    }
    if (m_sink->error() == QAudio::OpenError || m_sink->error() == QAudio::FatalError
        || m_sink->state() == QAudio::StoppedState)
        return false;
    m_playing = true;
    return true;
}

void QtAudioPlayer::pause()
{
    if (m_sink && m_playing) {
        m_sink->suspend();
        m_playing = false;
    }
}

void QtAudioPlayer::stop()
{
    // Set before the sink stops, so a stop asked for by the caller emits no ended.
    m_done = true;
    m_playing = false;
    if (m_sink) {
        disconnect(m_sink.get(), nullptr, this, nullptr);
        m_sink->stop();
    }
}

qint64 QtAudioPlayer::processedUSecs() const
{
    return m_sink ? m_sink->processedUSecs() : 0;
}

void QtAudioPlayer::onStateChanged()
{
    if (m_done)
        return;
    const QAudio::State state = m_sink->state();
    const QString failure = sinkErrorText(m_sink->error());
    // A sink also goes idle when it runs dry midway, so only idle with the source read to its end
    // counts as finished. m_done is set before stop because stop changes the state again and may
    // re-enter this method.
    if (state == QAudio::IdleState && m_source.atEnd()) {
        // Everything was handed over and played out.
        m_done = true;
        m_playing = false;
        m_sink->stop();
        emit ended(QString());
    } else if (state == QAudio::StoppedState && !failure.isEmpty()) {
        m_done = true;
        m_playing = false;
        emit ended(failure);
    }
}

} // namespace quorvik

#include "Audio/AACFileWriter.h"

#include "Audio/AudioFileReader.h"
#include "Utilities/PrivateTemporaryFiles.h"

#include "Audio/FFmpegLibrary.h"

#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvik {

std::optional<QString> AACWriterFailureLatch::record(const QString& message)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return std::nullopt;
    m_failure = message;
    return message;
}

std::optional<QString> AACWriterFailureLatch::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

namespace {

// FFmpeg writes through these into the descriptor we created exclusively, so the
// file it fills is the one made 0600 and never one planted at the path.
// (FFmpeg 5 hands the bytes over as non-const.)
int writeToDescriptor(void* opaque, uint8_t* data, int size)
{
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += int(n);
    }
    return done;
}

int64_t seekDescriptor(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st { };
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// A file image in memory: the muxer writes it front to back, then seeks back to fill
// in the sizes it learns at the end.
struct MemoryFile {
    QByteArray bytes;
    qint64 at = 0;
};

int writeToMemory(void* opaque, uint8_t* data, int size)
{
    auto& file = *static_cast<MemoryFile*>(opaque);
    if (file.at > file.bytes.size()) // a seek past the end leaves a gap of zeros
        file.bytes.append(QByteArray(qsizetype(file.at - file.bytes.size()), '\0'));
    const qint64 end = file.at + size;
    if (end > file.bytes.size())
        file.bytes.resize(qsizetype(end));
    std::memcpy(file.bytes.data() + file.at, data, size_t(size));
    file.at = end;
    return size;
}

int64_t seekMemory(void* opaque, int64_t offset, int whence)
{
    auto& file = *static_cast<MemoryFile*>(opaque);
    const qint64 size = file.bytes.size();
    qint64 to = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        to = offset;
        break;
    case SEEK_CUR:
        to = file.at + offset;
        break;
    case SEEK_END:
        to = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (to < 0)
        return AVERROR(EINVAL);
    file.at = to;
    return to;
}

} // namespace

struct AACFileWriter::State {
    QString path;
    int fd = -1;
    std::optional<MemoryFile> memory; // instead of the file at `path`
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwrContext* converter = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    int inputChannels = 1;
    double rateRatio = 1.0;
    int64_t nextPts = 0;
    bool headerWritten = false;

    ~State()
    {
        av_audio_fifo_free(fifo);
        swr_free(&converter);
        avcodec_free_context(&codec);
        if (format)
            avformat_free_context(format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0)
            ::close(fd);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

tl::expected<std::unique_ptr<AACFileWriter>, AudioRecorderError> AACFileWriter::create(
    const QString& path, const AACFileSettings& settings, const PCMInputFormat& inputFormat)
{
    return build(path, settings, inputFormat, 0);
}

tl::expected<std::unique_ptr<AACFileWriter>, AudioRecorderError> AACFileWriter::createInMemory(
    const AACFileSettings& settings, const PCMInputFormat& inputFormat, qsizetype reserveBytes)
{
    return build(std::nullopt, settings, inputFormat, reserveBytes);
}

tl::expected<std::unique_ptr<AACFileWriter>, AudioRecorderError> AACFileWriter::build(
    const std::optional<QString>& path, const AACFileSettings& settings, const PCMInputFormat& inputFormat,
    qsizetype reserveBytes)
{
    const auto fileFailed = [](const QString& why) { return tl::unexpected(AudioRecorderError::fileFailed(why)); };
    if (const auto loaded = FFmpegLibrary::load(); !loaded)
        return fileFailed(loaded.error());
    auto state = std::make_unique<State>();
    state->path = path.value_or(QString());
    if (!state->frame || !state->packet)
        return fileFailed(QStringLiteral("out of memory"));

    // The converter first: a format it cannot take leaves no file at all.
    const int inputRate = int(std::lround(inputFormat.sampleRate));
    if (inputRate <= 0 || inputFormat.channelCount <= 0 || inputFormat.channelCount > 8 || settings.sampleRate <= 0
        || settings.channelCount <= 0 || settings.channelCount > 8)
        return tl::unexpected(AudioRecorderError::prepareFailed());
    AVChannelLayout inLayout {};
    AVChannelLayout outLayout {};
    av_channel_layout_default(&inLayout, inputFormat.channelCount);
    av_channel_layout_default(&outLayout, settings.channelCount);
    int rc = swr_alloc_set_opts2(&state->converter, &outLayout, AV_SAMPLE_FMT_FLTP, settings.sampleRate, &inLayout,
        AV_SAMPLE_FMT_FLTP, inputRate, 0, nullptr);
    if (rc >= 0)
        rc = swr_init(state->converter);
    if (rc < 0)
        return tl::unexpected(AudioRecorderError::prepareFailed());
    state->inputChannels = inputFormat.channelCount;
    state->rateRatio = double(settings.sampleRate) / double(inputRate);

    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    const AVOutputFormat* container = av_guess_format("ipod", nullptr, nullptr);
    if (!encoder || !container)
        return fileFailed(QStringLiteral("the AAC encoder is not available"));

    if (path) {
        auto fd = PrivateTemporaryFiles::createExclusive(*path);
        if (!fd)
            return fileFailed(fd.error());
        state->fd = *fd;
    } else {
        state->memory.emplace();
        state->memory->bytes.reserve(reserveBytes);
    }
    // From here on a failure removes the file it created.
    const auto failAndRemove = [&](const QString& why) {
        state.reset();
        if (path)
            PrivateTemporaryFiles::remove(*path);
        return tl::unexpected(AudioRecorderError::fileFailed(why));
    };

    constexpr int ioBufferSize = 32768;
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    if (!ioBuffer)
        return failAndRemove(QStringLiteral("out of memory"));
    if (state->memory)
        state->io = avio_alloc_context(ioBuffer, ioBufferSize, 1, &*state->memory, nullptr, writeToMemory, seekMemory);
    else
        state->io
            = avio_alloc_context(ioBuffer, ioBufferSize, 1, &state->fd, nullptr, writeToDescriptor, seekDescriptor);
    if (!state->io) {
        av_free(ioBuffer);
        return failAndRemove(QStringLiteral("out of memory"));
    }
    rc = avformat_alloc_output_context2(&state->format, container, nullptr, nullptr);
    if (rc < 0)
        return failAndRemove(ffmpegErrorText(rc));
    state->format->pb = state->io;
    if (path)
        state->format->url = av_strdup(QFile::encodeName(*path).constData());
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;

    state->codec = avcodec_alloc_context3(encoder);
    state->stream = avformat_new_stream(state->format, nullptr);
    if (!state->codec || !state->stream)
        return failAndRemove(QStringLiteral("out of memory"));
    state->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    state->codec->sample_rate = settings.sampleRate;
    av_channel_layout_copy(&state->codec->ch_layout, &outLayout);
    state->codec->bit_rate = settings.bitRate;
    state->codec->profile = FF_PROFILE_AAC_LOW;
    state->codec->time_base = AVRational { 1, settings.sampleRate };
    if (state->format->oformat->flags & AVFMT_GLOBALHEADER)
        state->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(state->codec, encoder, nullptr);
    if (rc < 0)
        return failAndRemove(ffmpegErrorText(rc));
    rc = avcodec_parameters_from_context(state->stream->codecpar, state->codec);
    if (rc < 0)
        return failAndRemove(ffmpegErrorText(rc));
    state->stream->time_base = state->codec->time_base;
    state->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channelCount, state->codec->frame_size * 4);
    if (!state->fifo)
        return failAndRemove(QStringLiteral("out of memory"));
    rc = avformat_write_header(state->format, nullptr);
    if (rc < 0)
        return failAndRemove(ffmpegErrorText(rc));
    state->headerWritten = true;
    return std::unique_ptr<AACFileWriter>(new AACFileWriter(std::move(state), settings.sampleRate));
}

AACFileWriter::AACFileWriter(std::unique_ptr<State> state, int targetRate)
    : m_state(std::move(state))
    , m_targetRate(targetRate)
{
}

AACFileWriter::~AACFileWriter() = default;

std::optional<QString> AACFileWriter::fail(const QString& message)
{
    return m_latch.record(message);
}

// Sends every whole frame in the FIFO (and, when final, the short last one and the
// encoder's flush) and writes the packets that come back.
bool AACFileWriter::encodeBuffered(bool final, QString* error)
{
    State& s = *m_state;
    const int frameSize = s.codec->frame_size > 0 ? s.codec->frame_size : 1024;
    const auto drain = [&]() -> bool {
        for (;;) {
            const int got = avcodec_receive_packet(s.codec, s.packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0) {
                *error = ffmpegErrorText(got);
                return false;
            }
            av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
            s.packet->stream_index = s.stream->index;
            const int written = av_write_frame(s.format, s.packet);
            av_packet_unref(s.packet);
            if (written < 0) {
                *error = ffmpegErrorText(written);
                return false;
            }
        }
    };
    while (av_audio_fifo_size(s.fifo) >= frameSize || (final && av_audio_fifo_size(s.fifo) > 0)) {
        const int n = std::min(frameSize, av_audio_fifo_size(s.fifo));
        av_frame_unref(s.frame);
        s.frame->nb_samples = n;
        s.frame->format = s.codec->sample_fmt;
        s.frame->sample_rate = s.codec->sample_rate;
        av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout);
        int rc = av_frame_get_buffer(s.frame, 0);
        if (rc < 0) {
            *error = QStringLiteral("Could not allocate conversion buffer");
            return false;
        }
        if (av_audio_fifo_read(s.fifo, reinterpret_cast<void**>(s.frame->data), n) != n) {
            *error = QStringLiteral("audio conversion failed");
            return false;
        }
        s.frame->pts = s.nextPts;
        s.nextPts += n;
        rc = avcodec_send_frame(s.codec, s.frame);
        if (rc < 0) {
            *error = ffmpegErrorText(rc);
            return false;
        }
        m_encodedFrames += n;
        if (!drain())
            return false;
    }
    if (final) {
        const int rc = avcodec_send_frame(s.codec, nullptr);
        if (rc < 0 && rc != AVERROR_EOF) {
            *error = ffmpegErrorText(rc);
            return false;
        }
        if (!drain())
            return false;
    }
    return true;
}

std::optional<QString> AACFileWriter::append(const AudioPCMBuffer& buffer)
{
    std::lock_guard lock(m_mutex);
    if (m_latch.failure() || !m_state)
        return std::nullopt;
    State& s = *m_state;
    const qsizetype frames = buffer.frameLength();
    if (buffer.channelCount() != s.inputChannels)
        return fail(QStringLiteral("audio conversion failed"));
    if (frames == 0)
        return std::nullopt;

    // Room for the converted frames plus a little headroom for the resampler.
    const int capacity = int(quint32(double(frames) * s.rateRatio)) + 32;
    const int outChannels = s.codec->ch_layout.nb_channels;
    uint8_t** out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, outChannels, capacity, AV_SAMPLE_FMT_FLTP, 0) < 0)
        return fail(QStringLiteral("Could not allocate conversion buffer"));
    std::vector<const uint8_t*> in(size_t(s.inputChannels));
    for (int c = 0; c < s.inputChannels; ++c)
        in[size_t(c)] = reinterpret_cast<const uint8_t*>(buffer.channels[size_t(c)].data());
    const int made = swr_convert(s.converter, out, capacity, in.data(), int(frames));
    std::optional<QString> result;
    if (made < 0) {
        result = fail(ffmpegErrorText(made));
    } else if (made > 0) {
        QString error;
        if (av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(out), made) != made)
            error = QStringLiteral("Could not allocate conversion buffer");
        else
            encodeBuffered(false, &error);
        if (!error.isEmpty())
            result = fail(error);
    }
    av_freep(&out[0]);
    av_freep(&out);
    return result;
}

std::optional<QString> AACFileWriter::finish()
{
    std::lock_guard lock(m_mutex);
    if (m_state && !m_latch.failure()) {
        State& s = *m_state;
        QString error;
        // What the resampler still holds (nothing when the rates are equal).
        const int outChannels = s.codec->ch_layout.nb_channels;
        uint8_t** out = nullptr;
        const int capacity = 4096;
        if (av_samples_alloc_array_and_samples(&out, nullptr, outChannels, capacity, AV_SAMPLE_FMT_FLTP, 0) >= 0) {
            const int made = swr_convert(s.converter, out, capacity, nullptr, 0);
            if (made > 0)
                av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(out), made);
            av_freep(&out[0]);
            av_freep(&out);
        }
        if (encodeBuffered(true, &error)) {
            const int rc = av_write_trailer(s.format);
            if (rc < 0)
                error = ffmpegErrorText(rc);
            else
                avio_flush(s.io);
            if (error.isEmpty() && s.io->error < 0)
                error = ffmpegErrorText(s.io->error);
        }
        if (!error.isEmpty())
            fail(error);
        if (s.fd >= 0 && ::close(s.fd) != 0 && error.isEmpty())
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        s.fd = -1;
        if (s.memory && !m_latch.failure()) {
            // What was set aside for a longer file is given back.
            s.memory->bytes.squeeze();
            m_finishedBytes = std::move(s.memory->bytes);
        }
    }
    m_state.reset();
    return m_latch.failure();
}

std::optional<QByteArray> AACFileWriter::takeFileBytes()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_finishedBytes, std::nullopt);
}

QString AACFileWriter::formatDescription() const
{
    return QString::number(m_targetRate) + QStringLiteral(" Hz mono AAC");
}

qint64 AACFileWriter::encodedFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_encodedFrames;
}

} // namespace quorvik

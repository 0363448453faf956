/*
 * Decodes a local audio file with FFmpeg into planar 32-bit float samples, in pieces of the size
 * the caller asks for. open() loads the library, then sets up demuxer, decoder and converter in
 * that order, since each needs what the one before it found, and gives them to the reader in one
 * State. read() has fill() decode until enough frames are pending; fill() passes each decoded
 * frame to takeFrame(), and read() copies out of the pending samples and moves an offset forward.
 * readAll() repeats read() until an empty buffer marks the end.
 */
#include "Audio/AudioFileReader.h"

#include "Audio/FFmpegLibrary.h"

#include <QFile>

#include <algorithm>

namespace quorvik {

QString ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Owns the FFmpeg objects of one file. open() can return at several points with only some of them
// set up, and destroying the State then releases just those.
struct AudioFileReader::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int streamIndex = -1;
    int channels = 0;
    bool demuxerDone = false;
    bool decoderDone = false;
    // Decoded frames not handed out yet, one vector per channel.
    std::vector<std::vector<float>> pending;
    // Frames at the front of each pending channel that read() has already returned. With 1024
    // frames pending, a read of 1000 sets this to 1000 and leaves 24; the next decoded frame first
    // erases those 1000, then appends.
    size_t pendingOffset = 0;

    // Each of these calls accepts a pointer that is still null, so a half-built State can be
    // destroyed as well.
    ~State()
    {
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    // The first channel speaks for all of them, because takeFrame() appends the same number of
    // samples to every channel.
    size_t pendingFrames() const { return pending.empty() ? 0 : pending.front().size() - pendingOffset; }

    // Converts the decoded frame to planar float and appends it to the pending samples.
    bool takeFrame(QString* error)
    {
        const int count = frame->nb_samples;
        if (count <= 0)
            return true;
        // Input and output rates are equal, so the converter yields no more than the frame's own
        // sample count and this size is enough.
        std::vector<std::vector<float>> converted(
            static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(count)));
        std::vector<uint8_t*> out(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c)
            out[size_t(c)] = reinterpret_cast<uint8_t*>(converted[size_t(c)].data());
        // extended_data is used because it reaches every plane; the frame's data array holds only
        // eight pointers, too few for planar audio with more channels.
        const int made
            = swr_convert(resampler, out.data(), count, const_cast<const uint8_t**>(frame->extended_data), count);
        if (made < 0) {
            *error = ffmpegErrorText(made);
            return false;
        }
        // Drop what was handed out already, so the buffer does not grow with the file.
        if (pendingOffset > 0) {
            for (auto& ch : pending)
                ch.erase(ch.begin(), ch.begin() + qsizetype(pendingOffset));
            pendingOffset = 0;
        }
        for (int c = 0; c < channels; ++c)
            pending[size_t(c)].insert(
                pending[size_t(c)].end(), converted[size_t(c)].begin(), converted[size_t(c)].begin() + made);
        return true;
    }

    // Decodes until at least `wanted` frames are pending or the file ends.
    bool fill(size_t wanted, QString* error)
    {
        // Each pass asks the decoder for a frame first and feeds it a packet only when it reports
        // EAGAIN. The loop can overshoot: with 1024-frame packets, a request for 1500 leaves 2048
        // pending, and the surplus waits for the next read.
        while (pendingFrames() < wanted && !decoderDone) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                const bool ok = takeFrame(error);
                av_frame_unref(frame);
                if (!ok)
                    return false;
                continue;
            }
            if (received == AVERROR_EOF) {
                decoderDone = true;
                break;
            }
            if (received != AVERROR(EAGAIN)) {
                *error = ffmpegErrorText(received);
                return false;
            }
            if (demuxerDone) {
                // Already flushing: EAGAIN cannot follow; treat as the end.
                decoderDone = true;
                break;
            }
            const int read = av_read_frame(format, packet);
            if (read == AVERROR_EOF) {
                demuxerDone = true;
                // A null packet puts the decoder into draining mode: the following passes collect
                // the frames it still holds back, until it answers AVERROR_EOF. Stopping here
                // instead would cut off the end of the audio.
                avcodec_send_packet(codec, nullptr); // flush
                continue;
            }
            if (read < 0) {
                *error = ffmpegErrorText(read);
                return false;
            }
            // Packets of other streams, such as a video track, are dropped. Either way the packet
            // is unreferenced before the next av_read_frame() reuses it.
            if (packet->stream_index == streamIndex) {
                const int sent = avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    *error = ffmpegErrorText(sent);
                    return false;
                }
            } else {
                av_packet_unref(packet);
            }
        }
        return true;
    }
};

AudioFileReader::AudioFileReader(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

// Defined here rather than in the header, because the unique_ptr needs the complete State type to
// destroy it.
AudioFileReader::~AudioFileReader() = default;

tl::expected<std::unique_ptr<AudioFileReader>, QString> AudioFileReader::open(
    const QString& path, Containers containers)
{
    if (const auto loaded = FFmpegLibrary::load(); !loaded)
        return tl::unexpected(loaded.error());
    auto state = std::make_unique<State>();
    if (!state->packet || !state->frame)
        return tl::unexpected(QStringLiteral("out of memory"));

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The whitelist is checked against the demuxer's list of names, so "mov" admits the whole MP4
    // family, .m4a included.
    const char* formats = containers == Containers::wav ? "wav" : containers == Containers::mp4 ? "mov" : "wav,mov";
    av_dict_set(&options, "format_whitelist", formats, 0);
    // "file:" keeps a name such as "a:b.m4a" from being read as a protocol.
    const QByteArray url = "file:" + QFile::encodeName(path);
    int rc = avformat_open_input(&state->format, url.constData(), nullptr, &options);
    // avformat_open_input() leaves the options it did not use in the dictionary, so it is freed on
    // success and on failure alike.
    av_dict_free(&options);
    if (rc < 0)
        return tl::unexpected(ffmpegErrorText(rc));
    rc = avformat_find_stream_info(state->format, nullptr);
    if (rc < 0)
        return tl::unexpected(ffmpegErrorText(rc));
    const AVCodec* decoder = nullptr;
    // This picks the stream and its decoder in one call; a file with audio but no available
    // decoder gives a negative index too and ends as "no audio stream".
    state->streamIndex = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (state->streamIndex < 0 || !decoder)
        return tl::unexpected(QStringLiteral("no audio stream"));
    AVStream* stream = state->format->streams[state->streamIndex];
    state->codec = avcodec_alloc_context3(decoder);
    if (!state->codec)
        return tl::unexpected(QStringLiteral("out of memory"));
    rc = avcodec_parameters_to_context(state->codec, stream->codecpar);
    if (rc >= 0)
        rc = avcodec_open2(state->codec, decoder, nullptr);
    if (rc < 0)
        return tl::unexpected(ffmpegErrorText(rc));
    if (state->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || state->codec->ch_layout.nb_channels <= 0) {
        // The count is read before the uninit, which resets the layout. A file that declares two
        // channels without saying which they are gets the default stereo layout; a count of zero
        // is treated as one channel.
        const int n = std::max(1, state->codec->ch_layout.nb_channels);
        av_channel_layout_uninit(&state->codec->ch_layout);
        av_channel_layout_default(&state->codec->ch_layout, n);
    }
    state->channels = state->codec->ch_layout.nb_channels;
    if (state->codec->sample_rate <= 0 || state->channels <= 0)
        return tl::unexpected(QStringLiteral("no audio stream"));
    // Layout and rate are the same on both sides, so only the sample format changes: whatever the
    // decoder produces becomes planar float, with no mixing or resampling.
    rc = swr_alloc_set_opts2(&state->resampler, &state->codec->ch_layout, AV_SAMPLE_FMT_FLTP, state->codec->sample_rate,
        &state->codec->ch_layout, state->codec->sample_fmt, state->codec->sample_rate, 0, nullptr);
    if (rc >= 0)
        rc = swr_init(state->resampler);
    if (rc < 0)
        return tl::unexpected(ffmpegErrorText(rc));
    // One empty vector per channel has to exist before the first read, since takeFrame() and
    // read() index pending by channel.
    state->pending.assign(size_t(state->channels), {});
    return std::unique_ptr<AudioFileReader>(new AudioFileReader(std::move(state)));
}

tl::expected<AudioPCMBuffer, QString> AudioFileReader::readAll(const QString& path, Containers containers)
{
    auto reader = open(path, containers);
    if (!reader)
        return tl::unexpected(reader.error());
    AudioPCMBuffer all;
    all.sampleRate = (*reader)->sampleRate();
    all.channels.assign(size_t((*reader)->channelCount()), {});
    // Memory grows with the length of the file, as the whole result is held at once. An error
    // midway discards what was decoded so far.
    for (;;) {
        auto chunk = (*reader)->read(65536);
        if (!chunk)
            return tl::unexpected(chunk.error());
        if (chunk->frameLength() == 0)
            break;
        for (size_t c = 0; c < all.channels.size(); ++c)
            all.channels[c].insert(all.channels[c].end(), chunk->channels[c].begin(), chunk->channels[c].end());
    }
    return all;
}

int AudioFileReader::sampleRate() const
{
    return m_state->codec->sample_rate;
}

int AudioFileReader::channelCount() const
{
    return m_state->channels;
}

QString AudioFileReader::codecName() const
{
    return QString::fromUtf8(m_state->codec->codec->name);
}

// Judged by the format the decoder puts out, with planar and packed variants treated alike. A
// compressed codec that decodes to float, as FFmpeg's AAC decoder does, therefore counts as
// floating point.
bool AudioFileReader::isFloatingPoint() const
{
    const AVSampleFormat packed = av_get_packed_sample_fmt(m_state->codec->sample_fmt);
    return packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL;
}

// A zero or negative maxFrames decodes nothing and returns an empty buffer, which looks the same
// as the end of the file, so callers that loop need a positive count.
tl::expected<AudioPCMBuffer, QString> AudioFileReader::read(qsizetype maxFrames)
{
    QString error;
    const size_t wanted = size_t(std::max<qsizetype>(maxFrames, 0));
    if (!m_state->fill(wanted, &error))
        return tl::unexpected(error);
    // Near the end fewer frames may be pending than were asked for: with 300 left, a request for
    // 1000 returns 300 and the next one returns none.
    const size_t n = std::min(wanted, m_state->pendingFrames());
    AudioPCMBuffer out;
    out.sampleRate = sampleRate();
    out.channels.resize(size_t(m_state->channels));
    for (size_t c = 0; c < out.channels.size(); ++c) {
        const auto begin = m_state->pending[c].begin() + qsizetype(m_state->pendingOffset);
        out.channels[c].assign(begin, begin + qsizetype(n));
    }
    m_state->pendingOffset += n;
    return out;
}

} // namespace quorvik

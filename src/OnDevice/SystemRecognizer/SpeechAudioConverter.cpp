/*
 * Converts float audio along one of two paths, chosen once at creation: equal rates leave the
 * resampler null and samples are copied or scaled one by one, while different rates go through a
 * libswresample context. Conversion tests only that pointer to choose its path. The context keeps
 * samples between calls, so the buffers of one recording must come in order and through the same
 * converter.
 */
#include "OnDevice/SystemRecognizer/SpeechAudioConverter.h"

#include "Audio/FFmpegLibrary.h"

#include <cmath>

namespace quorvik {

std::unique_ptr<SpeechAudioConverter> SpeechAudioConverter::create(SpeechAudioFormat input, SpeechAudioFormat output)
{
    // Negated comparisons, so that a NaN rate is refused along with zero and negative ones.
    if (input.sample != SpeechAudioFormat::Sample::float32 || !(input.sampleRate > 0) || !(output.sampleRate > 0))
        return nullptr;
    std::unique_ptr<SpeechAudioConverter> converter(new SpeechAudioConverter(input, output));
    // Decided before FFmpeg is loaded, so equal rates work even where the library is not
    // available.
    if (input.sampleRate == output.sampleRate)
        return converter;
    if (!FFmpegLibrary::load())
        return nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    const AVSampleFormat outFormat
        = output.sample == SpeechAudioFormat::Sample::int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    // Rates are cut to whole hertz here. If either call fails, the converter's destructor frees
    // whatever context was allocated.
    if (swr_alloc_set_opts2(&converter->m_swr, &mono, outFormat, int(output.sampleRate), &mono, AV_SAMPLE_FMT_FLT,
            int(input.sampleRate), 0, nullptr)
            < 0
        || swr_init(converter->m_swr) < 0) {
        return nullptr;
    }
    return converter;
}

SpeechAudioConverter::SpeechAudioConverter(SpeechAudioFormat input, SpeechAudioFormat output)
    : m_input(input)
    , m_output(output)
{
}

SpeechAudioConverter::~SpeechAudioConverter()
{
    if (m_swr)
        swr_free(&m_swr);
}

qint16 SpeechAudioConverter::pcm16Sample(float sample)
{
    // NaN fails the comparison and takes the upper value, so the cast never sees it. 0.5 gives
    // 16383.5, cut to 16383; -2 is raised to -1 and gives -32767.
    const float v = sample < 1.0f ? std::max(sample, -1.0f) * 32767.0f : 32767.0f;
    return qint16(v);
}

std::optional<SpeechAudioChunk> SpeechAudioConverter::convert(const AudioPCMBuffer& buffer, qsizetype frameCapacity)
{
    if (!buffer.hasFloatData() || frameCapacity <= 0)
        return std::nullopt;
    const std::vector<float>& in = buffer.channels.front();
    SpeechAudioChunk chunk;
    chunk.format = m_output;
    chunk.frameCapacity = frameCapacity;
    if (!m_swr) {
        // Without resampling each input frame yields one output frame, so a buffer over the
        // capacity is refused whole rather than cut short.
        if (qsizetype(in.size()) > frameCapacity)
            return std::nullopt;
        if (m_output.sample == SpeechAudioFormat::Sample::int16) {
            std::vector<qint16> out;
            out.reserve(in.size());
            for (const float s : in)
                out.push_back(pcm16Sample(s));
            chunk.samples = std::move(out);
        } else {
            chunk.samples = in;
        }
        return chunk;
    }
    const auto* inPtr = reinterpret_cast<const uint8_t*>(in.data());
    int produced = 0;
    if (m_output.sample == SpeechAudioFormat::Sample::int16) {
        // Sized to the full capacity because swr_convert writes into it directly, then trimmed to
        // the count returned. Input that does not fit stays in the context for the next call.
        std::vector<qint16> out(static_cast<size_t>(frameCapacity));
        auto* outPtr = reinterpret_cast<uint8_t*>(out.data());
        produced = swr_convert(m_swr, &outPtr, int(frameCapacity), &inPtr, int(in.size()));
        if (produced < 0)
            return std::nullopt;
        out.resize(size_t(produced));
        chunk.samples = std::move(out);
    } else {
        std::vector<float> out(static_cast<size_t>(frameCapacity));
        auto* outPtr = reinterpret_cast<uint8_t*>(out.data());
        produced = swr_convert(m_swr, &outPtr, int(frameCapacity), &inPtr, int(in.size()));
        if (produced < 0)
            return std::nullopt;
        out.resize(size_t(produced));
        chunk.samples = std::move(out);
    }
    return chunk;
}

} // namespace quorvik

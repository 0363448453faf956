#include "OnDevice/SystemRecognizer/AppleSpeechAudioFeeder.h"

#include "Audio/MicLevelScale.h"

#include <QtEndian>

#include <cmath>

namespace quorvik {

AppleSpeechAudioFeeder::AppleSpeechAudioFeeder(SpeechAudioFormat inputFormat, SpeechAudioFormat outputFormat)
    : m_outputFormat(outputFormat)
{
    if (!(inputFormat == outputFormat))
        m_converter = SpeechAudioConverter::create(inputFormat, outputFormat);
}

bool AppleSpeechAudioFeeder::hasConverter() const
{
    std::lock_guard lock(m_stateMutex);
    return bool(m_converter);
}

void AppleSpeechAudioFeeder::append(const AudioPCMBuffer& buffer)
{
    const std::optional<QByteArray> bytes = pcm16(buffer);
    const bool voiced = buffer.frameLength() > 0 && ParakeetSpeechEvidence::isVoiced(MicLevelScale::normalized(buffer));
    if (bytes || voiced) {
        std::lock_guard lock(m_retainedMutex);
        if (bytes)
            m_retained.append(*bytes);
        if (voiced)
            m_speech.voicedSamples += buffer.frameLength();
    }
    std::lock_guard lock(m_stateMutex);
    if (m_finished)
        return;
    if (std::optional<SpeechAudioChunk> converted = convert(buffer, m_converter.get(), m_outputFormat))
        m_stream->yield(std::move(*converted));
}

void AppleSpeechAudioFeeder::finish()
{
    {
        std::lock_guard lock(m_stateMutex);
        m_finished = true;
    }
    m_stream->finish();
}

QByteArray AppleSpeechAudioFeeder::drainRetainedPCM()
{
    std::lock_guard lock(m_retainedMutex);
    return std::exchange(m_retained, {});
}

ParakeetSpeechEvidence AppleSpeechAudioFeeder::speech() const
{
    std::lock_guard lock(m_retainedMutex);
    return m_speech;
}

std::optional<SpeechAudioChunk> AppleSpeechAudioFeeder::convert(
    const AudioPCMBuffer& buffer, SpeechAudioConverter* converter, const SpeechAudioFormat& target)
{
    const qsizetype frames = buffer.frameLength();
    if (frames == 0)
        return std::nullopt;
    if (!converter)
        return copy(buffer);
    // 32 frames of headroom above the exact rate-converted length.
    const double ratio = target.sampleRate / buffer.sampleRate;
    const qsizetype capacity = qsizetype(std::ceil(ratio * double(frames))) + 32;
    std::optional<SpeechAudioChunk> converted = converter->convert(buffer, capacity);
    if (!converted || converted->frameLength() == 0)
        return std::nullopt;
    return converted;
}

std::optional<SpeechAudioChunk> AppleSpeechAudioFeeder::copy(const AudioPCMBuffer& buffer)
{
    if (!buffer.hasFloatData())
        return std::nullopt;
    SpeechAudioChunk chunk;
    chunk.format = { SpeechAudioFormat::Sample::float32, buffer.sampleRate };
    chunk.samples = buffer.channels.front();
    chunk.frameCapacity = buffer.frameLength();
    return chunk;
}

std::optional<QByteArray> AppleSpeechAudioFeeder::pcm16(const AudioPCMBuffer& buffer)
{
    if (!buffer.hasFloatData())
        return std::nullopt;
    const std::vector<float>& samples = buffer.channels.front();
    if (samples.empty())
        return std::nullopt;
    QByteArray bytes(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(SpeechAudioConverter::pcm16Sample(samples[i]), out + 2 * i);
    return bytes;
}

} // namespace quorvik

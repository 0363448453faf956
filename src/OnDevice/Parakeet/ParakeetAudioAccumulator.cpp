#include "OnDevice/Parakeet/ParakeetAudioAccumulator.h"

#include "Audio/MicLevelScale.h"

#include <QtEndian>

#include <cmath>

namespace quorvik {

ParakeetAudioAccumulator::ParakeetAudioAccumulator()
{
    m_samples.reserve(reservedSamples);
    m_pcm16.reserve(qsizetype(reservedSamples * 2));
}

qint16 ParakeetAudioAccumulator::toPCM16(float sample)
{
    // Converting a not-a-number to an integer is undefined: it is silence.
    if (std::isnan(sample))
        return 0;
    const float clamped = std::clamp(sample, -1.0f, 1.0f);
    return qint16(clamped * 32767.0f);
}

void ParakeetAudioAccumulator::append(const AudioPCMBuffer& buffer)
{
    if (!buffer.hasFloatData() || buffer.frameLength() == 0)
        return;
    std::vector<float> samples = buffer.channels.front();
    QByteArray pcm(qsizetype(samples.size() * 2), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(pcm.data());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::isnan(samples[i]))
            samples[i] = 0.0f;
        qToLittleEndian(toPCM16(samples[i]), out + 2 * i);
    }
    const bool voiced = ParakeetSpeechEvidence::isVoiced(MicLevelScale::normalized(buffer));

    const std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    m_pcm16.append(pcm);
    if (voiced)
        m_speech.voicedSamples += qint64(samples.size());
}

ParakeetAudioAccumulator::Capture ParakeetAudioAccumulator::drain()
{
    const std::lock_guard lock(m_mutex);
    m_finished = true;
    Capture capture;
    capture.samples = std::exchange(m_samples, {});
    capture.pcm16 = std::exchange(m_pcm16, {});
    capture.speech = m_speech;
    return capture;
}

} // namespace quorvik

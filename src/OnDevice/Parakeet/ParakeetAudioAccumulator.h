#pragma once

#include "Audio/AudioPCMBuffer.h"
#include "OnDevice/ParakeetSpeechEvidence.h"

#include <QByteArray>

#include <mutex>
#include <vector>

namespace quorvik {

// The recording of one Parakeet capture: every buffer's first channel as floats for the
// model, the same samples as 16-bit PCM for the cloud fallback, and how many samples
// were voiced. Appends come from the capture queue; the drain ends the accumulation and
// every later append is dropped. Converting a buffer happens outside the lock.
class ParakeetAudioAccumulator {
public:
    // 30 s at 16 kHz: typical dictations never reallocate.
    static constexpr std::size_t reservedSamples = 480'000;

    struct Capture {
        std::vector<float> samples;
        QByteArray pcm16; // signed 16-bit little-endian
        ParakeetSpeechEvidence speech;
    };

    ParakeetAudioAccumulator();

    void append(const AudioPCMBuffer& buffer);
    Capture drain();

    // Clamped to -1 ... 1, times 32767, truncated toward zero; not a number is 0.
    static qint16 toPCM16(float sample);

private:
    std::mutex m_mutex;
    std::vector<float> m_samples;
    QByteArray m_pcm16;
    ParakeetSpeechEvidence m_speech;
    bool m_finished = false;
};

} // namespace quorvik

#pragma once

#include <QtGlobal>

namespace quorvik {

// How much of a Parakeet capture was voiced: the samples (16 kHz) of the microphone
// buffers loud enough to count. An empty transcript of a capture with speech in it goes
// to the cloud; one of a silent capture goes nowhere.
struct ParakeetSpeechEvidence {
    static constexpr float voicedLevel = 0.06f; // on MicLevelScale, about -47 dBFS RMS
    static constexpr qint64 speechMs = 150;

    qint64 voicedSamples = 0;

    // A buffer's MicLevelScale level.
    static bool isVoiced(float level) { return level >= voicedLevel; }
    qint64 voicedMs() const { return voicedSamples * 1000 / 16000; }
    bool containsSpeech() const { return voicedMs() >= speechMs; }

    bool operator==(const ParakeetSpeechEvidence&) const = default;
};

} // namespace quorvik

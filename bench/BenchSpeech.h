#pragma once

#include "OnDevice/SystemRecognizer/SpeechAudioConverter.h"
#include "support/SpokenAudio.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvik::bench {

// The recogniser benchmarks' speech: the same two sentences spoken by espeak-ng at
// 16 kHz, as the 16-bit samples PocketSphinx reads. Empty when espeak-ng or sox fails.
inline std::optional<std::vector<qint16>> spokenBenchSentences()
{
    const QString text = QStringLiteral(
        "The quick brown fox jumps over the lazy dog. Please send the quarterly report to the team before "
        "Friday, and remember to book the meeting room for the planning session next week.");
    const auto spoken = test::spokenSamples(text, 1000);
    if (!spoken)
        return std::nullopt;
    std::vector<qint16> samples;
    samples.reserve(spoken->size());
    for (const float s : *spoken)
        samples.push_back(SpeechAudioConverter::pcm16Sample(s));
    return samples;
}

} // namespace quorvik::bench

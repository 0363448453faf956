#pragma once

#include <QtGlobal>

#include <variant>
#include <vector>

namespace quorvik {

// Mono audio as a speech recogniser takes it: 32-bit float or signed 16-bit samples at
// a sample rate.
struct SpeechAudioFormat {
    enum class Sample { float32, int16 };

    Sample sample = Sample::float32;
    double sampleRate = 16000.0;

    bool operator==(const SpeechAudioFormat&) const = default;

    // What the microphone session delivers.
    static SpeechAudioFormat microphone() { return { Sample::float32, 16000.0 }; }
};

// One piece of audio handed to a recogniser, in its format: the samples of
// `frameLength` frames in a buffer made for `frameCapacity`.
struct SpeechAudioChunk {
    SpeechAudioFormat format;
    std::variant<std::vector<float>, std::vector<qint16>> samples;
    qsizetype frameCapacity = 0;

    qsizetype frameLength() const
    {
        return std::visit([](const auto& s) { return qsizetype(s.size()); }, samples);
    }
};

} // namespace quorvik

#pragma once

#include "Audio/AudioPCMBuffer.h"
#include "OnDevice/SystemRecognizer/SpeechAudioFormat.h"

#include <memory>
#include <optional>

struct SwrContext;

namespace quorvik {

// Converts mono float buffers of one format to another: 16-bit samples at the same
// rate by the PCM16 rule of the retained copy, any other change through libswresample,
// whose state carries over from buffer to buffer and is never flushed. Used by one
// thread at a time.
class SpeechAudioConverter {
public:
    // None when the conversion cannot be set up.
    static std::unique_ptr<SpeechAudioConverter> create(SpeechAudioFormat input, SpeechAudioFormat output);
    ~SpeechAudioConverter();

    SpeechAudioConverter(const SpeechAudioConverter&) = delete;
    SpeechAudioConverter& operator=(const SpeechAudioConverter&) = delete;

    // The buffer's channel 0 in the output format, in an output made for `frameCapacity`
    // frames; none when the conversion fails. The output may hold no frames.
    std::optional<SpeechAudioChunk> convert(const AudioPCMBuffer& buffer, qsizetype frameCapacity);

    // 32767 × max(s, -1) for s < 1, truncated; 1 or more and NaN give 32767.
    static qint16 pcm16Sample(float sample);

private:
    SpeechAudioConverter(SpeechAudioFormat input, SpeechAudioFormat output);

    const SpeechAudioFormat m_input;
    const SpeechAudioFormat m_output;
    SwrContext* m_swr = nullptr; // only when the rate changes
};

} // namespace quorvik

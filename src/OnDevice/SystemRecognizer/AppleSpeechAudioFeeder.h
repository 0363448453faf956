#pragma once

#include "Audio/AudioPCMBuffer.h"
#include "OnDevice/ParakeetSpeechEvidence.h"
#include "OnDevice/SystemRecognizer/SpeechAudioConverter.h"
#include "OnDevice/SystemRecognizer/SpeechAudioStream.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <optional>

namespace quorvik {

// Between the microphone and the system recogniser for one capture: every buffer is
// converted to the recogniser's format and queued on its input stream, and a 16-bit
// copy of the unconverted audio of the whole capture is kept for the cloud. It also
// counts the voiced samples. A failed conversion only means the recogniser hears less;
// the copy keeps every buffer, also after finish(). Logs nothing.
class AppleSpeechAudioFeeder {
public:
    AppleSpeechAudioFeeder(SpeechAudioFormat inputFormat, SpeechAudioFormat outputFormat);

    // The recogniser's input.
    const std::shared_ptr<SpeechAudioStream>& stream() const { return m_stream; }
    const SpeechAudioFormat& outputFormat() const { return m_outputFormat; }
    bool hasConverter() const;

    // On the microphone queue, for every buffer.
    void append(const AudioPCMBuffer& buffer);
    // Ends the stream (the recogniser still reads what was queued); main thread.
    void finish();
    // The copy so far, which is left empty; main thread, after finish().
    QByteArray drainRetainedPCM();
    ParakeetSpeechEvidence speech() const;

    // The buffer in `target` (a copy in its own format without a converter), or none
    // when it has no frames or the conversion fails or yields none.
    static std::optional<SpeechAudioChunk> convert(
        const AudioPCMBuffer& buffer, SpeechAudioConverter* converter, const SpeechAudioFormat& target);
    // Channel 0 as signed 16-bit little-endian; none without float data or frames.
    static std::optional<QByteArray> pcm16(const AudioPCMBuffer& buffer);

private:
    static std::optional<SpeechAudioChunk> copy(const AudioPCMBuffer& buffer);

    const std::shared_ptr<SpeechAudioStream> m_stream = std::make_shared<SpeechAudioStream>();
    const SpeechAudioFormat m_outputFormat;

    // Held across conversion and yield: the converter has one user, and nothing is
    // yielded after finish().
    mutable std::mutex m_stateMutex;
    std::unique_ptr<SpeechAudioConverter> m_converter;
    bool m_finished = false;

    // Held only to append or take.
    mutable std::mutex m_retainedMutex;
    QByteArray m_retained;
    ParakeetSpeechEvidence m_speech;
};

} // namespace quorvik

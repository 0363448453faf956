#pragma once

#include "Audio/AudioPCMBuffer.h"

#include <QString>

#include <tl/expected.hpp>

#include <memory>

namespace quorvik {

// Reads an audio file (a WAV file or an MP4-family file such as the program's .m4a
// recordings) and decodes it to planar 32-bit float at the file's own sample rate
// and channel count. Only local files, and only the containers asked for: other
// demuxers and every network protocol stay closed, so a crafted file cannot make
// the decoder fetch or open anything else. Not thread-safe; one reader per thread.
class AudioFileReader {
public:
    enum class Containers { wav, mp4, wavOrMP4 };

    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    // The reason is a short sentence ("No such file or directory", "Invalid data
    // found when processing input", "no audio stream").
    [[nodiscard]] static tl::expected<std::unique_ptr<AudioFileReader>, QString> open(
        const QString& path, Containers containers = Containers::wavOrMP4);
    // The whole file at once.
    [[nodiscard]] static tl::expected<AudioPCMBuffer, QString> readAll(
        const QString& path, Containers containers = Containers::wavOrMP4);

    int sampleRate() const;
    int channelCount() const;
    // The decoder's name: "aac", "pcm_s16le", "pcm_u8", "pcm_f32le"...
    QString codecName() const;
    // Whether the file stores its samples as floating point.
    bool isFloatingPoint() const;

    // Up to maxFrames frames; an empty buffer (no frames) once the file is exhausted.
    [[nodiscard]] tl::expected<AudioPCMBuffer, QString> read(qsizetype maxFrames);

private:
    struct State;
    explicit AudioFileReader(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// FFmpeg's text for one of its error codes (FFmpeg loaded: FFmpegLibrary::load()).
QString ffmpegErrorText(int code);

} // namespace quorvik

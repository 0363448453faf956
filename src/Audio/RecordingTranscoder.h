#pragma once

#include "Audio/AACFileWriter.h"

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

namespace quorvik {

// Tells a recording's container from its first bytes, and turns a 16 kHz mono WAV
// file into the program's AAC recording format. Stateless; safe on any thread, and
// several transcodings may run at once on different files. The callers choose every
// path; the transcoder reads one and creates the other.
namespace RecordingTranscoder {

enum class Container { wav, mp4, unknown };

struct TranscodeError {
    enum class Kind {
        formatMismatch, // not 16 kHz mono: the audio would need resampling or mixing
        bufferAllocationFailed,
        emptyOutput, // the AAC file written holds no audio
        readFailed, // payload: why the WAV file could not be opened or read
        writeFailed, // payload: why the AAC file could not be created or written
        outputUnreadable, // payload: why the written file does not decode
    };

    Kind kind = Kind::readFailed;
    QString detail;

    bool operator==(const TranscodeError&) const = default;

    QString description() const;
    QString logCode() const;
};

// The settings of every stored recording (the batch recorder writes the same).
inline constexpr AACFileSettings aacSettings {};

// From the first 12 bytes: "RIFF" .... "WAVE" is wav; "ftyp" at bytes 4 to 7 is mp4.
Container sniff(const QByteArray& data);

// Reads the WAV file and writes a new AAC file at `outputPath` (which must not exist),
// then checks that the result decodes to at least one frame. On any failure nothing
// is left at `outputPath`.
[[nodiscard]] tl::expected<void, TranscodeError> encodeAAC(const QString& wavPath, const QString& outputPath);

// The same for a WAV recording held in memory: the AAC file's bytes. Works through two
// files of the private temporary folder and leaves neither behind. Blocks: never on
// the main thread.
[[nodiscard]] tl::expected<QByteArray, TranscodeError> encodeAAC(const QByteArray& wav);

} // namespace RecordingTranscoder
} // namespace quorvik

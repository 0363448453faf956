#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvik {

// The two encodings a recording is uploaded in. The raw value is how pending work
// stores the format; it is matched exactly, case included.
enum class TranscriptionAudioFormat { m4a, wav };

namespace TranscriptionAudioFormats {

QString rawValue(TranscriptionAudioFormat format);
std::optional<TranscriptionAudioFormat> fromRawValue(const QString& raw);
// "audio.m4a" / "audio.wav": the file name of the upload's audio part.
QByteArray fileName(TranscriptionAudioFormat format);
// "audio/mp4" / "audio/wav": the content type of the upload's audio part.
QByteArray contentType(TranscriptionAudioFormat format);
// The format the bytes themselves show (a RIFF/WAVE or an MPEG-4 file); `otherwise`
// when they show neither.
TranscriptionAudioFormat of(const QByteArray& audio, TranscriptionAudioFormat otherwise);

} // namespace TranscriptionAudioFormats

} // namespace quorvik

#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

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

// The audio of one upload in the smallest form the backend takes.
struct Upload {
    QByteArray audio;
    TranscriptionAudioFormat format = TranscriptionAudioFormat::m4a;
    bool reencoded = false;
};
// A WAV recording (as its bytes show) re-encoded as M4A, about an eighth of its bytes;
// anything else, or a WAV the encoder refuses (not 16 kHz mono, say), as it is. The
// encoding runs on the shared pool; the caller resumes on its own thread. The caller's
// copy stays as it was: what the pending queue keeps is still the WAV.
QCoro::Task<Upload> smallestUpload(QByteArray audio, TranscriptionAudioFormat format);

} // namespace TranscriptionAudioFormats

} // namespace quorvik

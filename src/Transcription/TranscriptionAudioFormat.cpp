/*
 * Translates the upload format to and from its stored name, supplies the file name and content
 * type of the upload, and finds the format from the audio's own bytes.
 */
#include "Transcription/TranscriptionAudioFormat.h"

#include "Audio/RecordingTranscoder.h"

namespace quorvik::TranscriptionAudioFormats {

QString rawValue(TranscriptionAudioFormat format)
{
    switch (format) {
    case TranscriptionAudioFormat::m4a:
        return QStringLiteral("m4a");
    case TranscriptionAudioFormat::wav:
        return QStringLiteral("wav");
    }
    return {};
}

std::optional<TranscriptionAudioFormat> fromRawValue(const QString& raw)
{
    // Nothing is guessed: "M4A", "mp4" or an empty string gives nullopt, which the caller has to
    // handle.
    if (raw == u"m4a")
        return TranscriptionAudioFormat::m4a;
    if (raw == u"wav")
        return TranscriptionAudioFormat::wav;
    return std::nullopt;
}

QByteArray fileName(TranscriptionAudioFormat format)
{
    return format == TranscriptionAudioFormat::wav ? QByteArrayLiteral("audio.wav") : QByteArrayLiteral("audio.m4a");
}

QByteArray contentType(TranscriptionAudioFormat format)
{
    // MPEG-4 audio is "audio/mp4", whatever the file's extension says.
    return format == TranscriptionAudioFormat::wav ? QByteArrayLiteral("audio/wav") : QByteArrayLiteral("audio/mp4");
}

TranscriptionAudioFormat of(const QByteArray& audio, TranscriptionAudioFormat otherwise)
{
    // The bytes outrank the caller's claim: WAV data passed with `otherwise` as m4a still gives
    // wav. The claim counts only when the container is not recognised.
    switch (RecordingTranscoder::sniff(audio)) {
    case RecordingTranscoder::Container::wav:
        return TranscriptionAudioFormat::wav;
    case RecordingTranscoder::Container::mp4:
        return TranscriptionAudioFormat::m4a;
    case RecordingTranscoder::Container::unknown:
        break;
    }
    return otherwise;
}

} // namespace quorvik::TranscriptionAudioFormats

#include "Transcription/TranscriptionAudioFormat.h"

#include "Audio/RecordingTranscoder.h"
#include "Utilities/SerialQueue.h"

#include <QThreadPool>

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

QCoro::Task<Upload> smallestUpload(QByteArray audio, TranscriptionAudioFormat format)
{
    if (RecordingTranscoder::sniff(audio) != RecordingTranscoder::Container::wav)
        co_return Upload { std::move(audio), format, false };
    auto encoding = detail::hopAndBack([audio] { return RecordingTranscoder::encodeAAC(audio); },
        [](std::function<void()> block) { QThreadPool::globalInstance()->start(std::move(block)); });
    auto encoded = co_await encoding;
    if (!encoded)
        co_return Upload { std::move(audio), TranscriptionAudioFormat::wav, false };
    co_return Upload { std::move(*encoded), TranscriptionAudioFormat::m4a, true };
}

} // namespace quorvik::TranscriptionAudioFormats

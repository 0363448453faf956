/*
 * Recognises a recording's container and converts WAV to AAC, from path to path or from bytes to
 * bytes. The in-memory overload writes its bytes to a temporary file and hands that to the path
 * overload, which runs transcode. That checks the format, lets copy stream the audio in chunks,
 * then reopens the result and decodes a frame. A flag set by copy once the writer exists travels
 * back up, so a failed call removes only a file it made itself.
 */
#include "Audio/RecordingTranscoder.h"

#include "Audio/AudioFileReader.h"
#include "Utilities/PrivateTemporaryFiles.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cmath>

#include <unistd.h>

namespace quorvik::RecordingTranscoder {

QString TranscodeError::description() const
{
    switch (kind) {
    case Kind::formatMismatch:
        return QStringLiteral("The recording is not 16 kHz mono audio.");
    case Kind::bufferAllocationFailed:
        return QStringLiteral("Could not allocate the audio buffer.");
    case Kind::emptyOutput:
        return QStringLiteral("The converted recording holds no audio.");
    case Kind::readFailed:
        return QStringLiteral("Couldn't read the recording: ") + detail;
    case Kind::writeFailed:
        return QStringLiteral("Couldn't write the recording: ") + detail;
    case Kind::outputUnreadable:
        return QStringLiteral("The converted recording does not play: ") + detail;
    }
    return {};
}

QString TranscodeError::logCode() const
{
    switch (kind) {
    case Kind::formatMismatch:
        return QStringLiteral("format_mismatch");
    case Kind::bufferAllocationFailed:
        return QStringLiteral("buffer_allocation_failed");
    case Kind::emptyOutput:
        return QStringLiteral("empty_output");
    case Kind::readFailed:
        return QStringLiteral("read_failed");
    case Kind::writeFailed:
        return QStringLiteral("write_failed");
    case Kind::outputUnreadable:
        return QStringLiteral("output_unreadable");
    }
    return {};
}

Container sniff(const QByteArray& data)
{
    if (data.size() < 12)
        return Container::unknown;
    // The size check above keeps both slices inside these twelve bytes. In a RIFF file, bytes 4 to
    // 7 hold a length that varies, so they are not compared.
    const QByteArrayView head(data.constData(), 12);
    if (head.sliced(0, 4) == "RIFF" && head.sliced(8, 4) == "WAVE")
        return Container::wav;
    if (head.sliced(4, 4) == "ftyp")
        return Container::mp4;
    return Container::unknown;
}

namespace {

// About one second per read at 16 kHz (16384 / 16000 = 1.024 s), so the size of a read doesn't
// grow with the recording.
constexpr qsizetype readFrames = 16384;

TranscodeError error(TranscodeError::Kind kind, QString detail = {})
{
    return TranscodeError { kind, std::move(detail) };
}

tl::expected<void, TranscodeError> copy(AudioFileReader& input, const QString& outputPath, bool* created)
{
    auto writer = AACFileWriter::create(outputPath, aacSettings, PCMInputFormat { double(input.sampleRate()), 1 });
    if (!writer) { // nothing was created (or the writer took its file away again)
        // This kind is reported as a format mismatch and its detail is dropped; other creation
        // failures keep theirs.
        if (writer.error().kind == AudioRecorderError::Kind::prepareFailed)
            return tl::unexpected(error(TranscodeError::Kind::formatMismatch));
        return tl::unexpected(error(TranscodeError::Kind::writeFailed, writer.error().detail));
    }
    *created = true;
    // An empty chunk marks the end of the input. The error exits inside the loop still finish the
    // writer but ignore its result, so the first failure is the one reported.
    for (;;) {
        auto chunk = input.read(readFrames);
        if (!chunk) {
            (*writer)->finish();
            return tl::unexpected(error(TranscodeError::Kind::readFailed, chunk.error()));
        }
        if (chunk->frameLength() == 0)
            break;
        if (auto failure = (*writer)->append(*chunk)) {
            (*writer)->finish();
            // The failure is plain text, so the kind is chosen by exact wording: if the writer's
            // message changes, this case turns into writeFailed.
            if (*failure == QStringLiteral("Could not allocate conversion buffer"))
                return tl::unexpected(error(TranscodeError::Kind::bufferAllocationFailed));
            return tl::unexpected(error(TranscodeError::Kind::writeFailed, *failure));
        }
    }
    // Checked before the frame count, so a failed finish is reported as a write failure and not as
    // empty output.
    if (auto failure = (*writer)->finish())
        return tl::unexpected(error(TranscodeError::Kind::writeFailed, *failure));
    if ((*writer)->encodedFrameCount() == 0)
        return tl::unexpected(error(TranscodeError::Kind::emptyOutput));
    return {};
}

tl::expected<void, TranscodeError> transcode(const QString& wavPath, const QString& outputPath, bool* created)
{
    auto input = AudioFileReader::open(wavPath, AudioFileReader::Containers::wav);
    if (!input)
        return tl::unexpected(error(TranscodeError::Kind::readFailed, input.error()));
    // Copied as it is or not at all: no resampling, no channel mixing.
    if ((*input)->sampleRate() != aacSettings.sampleRate || (*input)->channelCount() != aacSettings.channelCount)
        return tl::unexpected(error(TranscodeError::Kind::formatMismatch));
    // On success copy has already finished the writer, so the check below opens a completed file.
    if (auto copied = copy(**input, outputPath, created); !copied)
        return copied;

    // The result must decode, and hold audio.
    auto check = AudioFileReader::open(outputPath, AudioFileReader::Containers::mp4);
    if (!check)
        return tl::unexpected(error(TranscodeError::Kind::outputUnreadable, check.error()));
    // One frame is enough to show that the file opens and decodes, without reading it all again.
    auto first = (*check)->read(1);
    if (!first)
        return tl::unexpected(error(TranscodeError::Kind::outputUnreadable, first.error()));
    if (first->frameLength() < 1)
        return tl::unexpected(error(TranscodeError::Kind::emptyOutput));
    return {};
}

} // namespace

// When the WAV can't be opened or has the wrong format, transcode returns before copy runs; the
// flag is then still false and whatever lies at the output path stays.
tl::expected<void, TranscodeError> encodeAAC(const QString& wavPath, const QString& outputPath)
{
    bool created = false;
    auto result = transcode(wavPath, outputPath, &created);
    // A file that did not come out whole is never left for a caller to mistake for a
    // recording; a file that was there before is not ours to remove.
    if (!result && created)
        PrivateTemporaryFiles::remove(outputPath);
    return result;
}

tl::expected<QByteArray, TranscodeError> encodeAAC(const QByteArray& wav)
{
    // Both names share one fresh UUID, so simultaneous calls don't meet in the same files.
    const QString stem = QStringLiteral("encode-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto wavPath = PrivateTemporaryFiles::pathFor(stem + QStringLiteral(".wav"));
    const auto m4aPath = PrivateTemporaryFiles::pathFor(stem + QStringLiteral(".m4a"));
    if (!wavPath || !m4aPath)
        return tl::unexpected(
            TranscodeError { TranscodeError::Kind::writeFailed, wavPath ? m4aPath.error() : wavPath.error() });
    // Only the WAV is created here. The m4a path must stay unused, because the path overload
    // expects to create that file itself.
    const auto fd = PrivateTemporaryFiles::createExclusive(*wavPath);
    if (!fd)
        return tl::unexpected(TranscodeError { TranscodeError::Kind::writeFailed, fd.error() });
    qsizetype written = 0;
    // A write may take fewer bytes than asked: of 100000 bytes, if 65536 are taken, the next call
    // asks for 34464 from that offset. An interrupted call is repeated, while another error or a
    // zero result ends the loop and leaves the count short.
    while (written < wav.size()) {
        const ssize_t n = ::write(*fd, wav.constData() + written, size_t(wav.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(*fd);
    // Starts as the write failure, so a short write goes straight to the cleanup with its error in
    // place; the other outcomes overwrite it.
    tl::expected<QByteArray, TranscodeError> out = tl::unexpected(
        TranscodeError { TranscodeError::Kind::writeFailed, QStringLiteral("the recording could not be written") });
    if (written == wav.size()) {
        if (const auto encoded = encodeAAC(*wavPath, *m4aPath); !encoded) {
            out = tl::unexpected(encoded.error());
        } else {
            QFile file(*m4aPath);
            if (file.open(QIODevice::ReadOnly))
                out = file.readAll();
            else
                out = tl::unexpected(TranscodeError { TranscodeError::Kind::outputUnreadable, file.errorString() });
        }
    }
    // Reached after success and failure alike, so the m4a may never have been created or may
    // already have been removed by the path overload.
    PrivateTemporaryFiles::remove(*wavPath);
    PrivateTemporaryFiles::remove(*m4aPath);
    return out;
}

} // namespace quorvik::RecordingTranscoder

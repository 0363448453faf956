// A recording's container sniffing, and the WAV reader the transcoder uses on it: the
// file is opened WAV-only and read to its end in the transcoder's pieces. The file
// lives in memory (memfd), reached by its /proc path like any local file.
#include "Audio/AudioFileReader.h"
#include "Audio/RecordingTranscoder.h"
#include "FuzzSupport.h"

#include <sys/mman.h>
#include <unistd.h>

using namespace quorvik;

namespace {
constexpr qsizetype readFrames = 16384; // the transcoder's piece
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const auto container = RecordingTranscoder::sniff(bytes);
    FUZZ_CHECK(
        (container == RecordingTranscoder::Container::wav) == (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE"));

    static const int fd = memfd_create("fuzz-wav", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, data, size, 0) == ssize_t(size));
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);

    auto reader = AudioFileReader::open(path, AudioFileReader::Containers::wav);
    if (!reader) {
        FUZZ_CHECK(!reader.error().isEmpty());
        return 0;
    }
    const int channels = (*reader)->channelCount();
    FUZZ_CHECK((*reader)->sampleRate() > 0);
    FUZZ_CHECK(channels > 0);
    (void)(*reader)->codecName();
    (void)(*reader)->isFloatingPoint();
    // A PCM file holds at most a frame a byte (eight bits a sample). Any other codec a
    // WAV file may name can decode a few bytes to many frames (G.723.1, a comfort-noise
    // frame), so there the reader has only to come to an end.
    const bool pcm = (*reader)->codecName().startsWith(QLatin1String("pcm_"));
    qsizetype total = 0;
    for (;;) {
        auto chunk = (*reader)->read(readFrames);
        if (!chunk) {
            FUZZ_CHECK(!chunk.error().isEmpty());
            break;
        }
        if (chunk->frameLength() == 0)
            break;
        FUZZ_CHECK(chunk->frameLength() <= readFrames);
        FUZZ_CHECK(chunk->channelCount() == channels);
        for (const auto& channel : chunk->channels)
            FUZZ_CHECK(qsizetype(channel.size()) == chunk->frameLength());
        total += chunk->frameLength();
        FUZZ_CHECK(!pcm || total <= qsizetype(size) + readFrames);
    }
    return 0;
}

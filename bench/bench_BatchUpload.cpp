// The batch upload's audio for a 60 s capture: the bytes of the WAV the recorder hands
// over against those of the M4A the transcription client sends in its place, and the
// time the re-encoding takes (on the shared pool, the caller waiting), over five runs.
// The capture is espeak-ng speech repeated to 60 s, at 16 kHz mono.
#include "Live/LiveCaptureBuffers.h"
#include "Transcription/TranscriptionAudioFormat.h"
#include "support/SpokenAudio.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorvik;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto phrase = test::spokenSamples(
        QStringLiteral(
            "The quarterly numbers look better than we expected, so let us schedule the review for Tuesday."),
        700);
    if (!phrase) {
        std::fprintf(stderr, "espeak-ng or sox is missing\n");
        return 2;
    }
    constexpr int rate = 16000;
    QByteArray pcm;
    pcm.reserve(60 * rate * 2);
    while (pcm.size() < 60 * rate * 2) {
        for (const float sample : *phrase) {
            const qint16 value = qint16(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
            pcm.append(reinterpret_cast<const char*>(&value), 2);
        }
    }
    pcm.truncate(60 * rate * 2);
    const QByteArray wav = WAVWrapper::wrap(pcm, rate, 600);
    std::vector<double> ms;
    qsizetype m4aBytes = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        const auto upload
            = QCoro::waitFor(TranscriptionAudioFormats::smallestUpload(wav, TranscriptionAudioFormat::wav));
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!upload.reencoded) {
            std::fprintf(stderr, "the WAV was not re-encoded\n");
            return 1;
        }
        m4aBytes = upload.audio.size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("60 s capture: WAV %lld bytes, M4A sent %lld bytes (%.1f%% of the WAV, %.1fx smaller)\n",
        static_cast<long long>(wav.size()), static_cast<long long>(m4aBytes),
        100.0 * double(m4aBytes) / double(wav.size()), double(wav.size()) / double(m4aBytes));
    std::printf(
        "re-encoding: median %.0f ms (%.0f-%.0f) over %zu runs\n", ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
    return 0;
}

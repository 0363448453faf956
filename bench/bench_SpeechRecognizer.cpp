// The system recogniser on PocketSphinx: how long the decoder takes to load and how
// much memory it holds, then how fast it decodes speech, as CPU time per second of
// audio on the one thread that decodes (the real-time factor; budget 0.5).
#include "BenchSpeech.h"
#include "Linux/Speech/PocketSphinxConfig.h"
#include "Linux/Speech/PocketSphinxDecoder.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <ctime>

using namespace quorvik;

namespace {

// Reads the process's resident set from the kernel's status text: a line "VmRSS:   204800 kB"
// loses its six-character label, and the number, in kB, gives 200 MB. An unreadable file or a
// missing line gives 0.
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Counts only the calling thread's processor time, so a difference means something only when both
// readings come from the thread that decodes.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const PocketSphinxConfig config;
    if (!config.isInstalled()) {
        std::printf("pocketsphinx-en-us is not installed\n");
        return 1;
    }
    const auto spoken = bench::spokenBenchSentences();
    if (!spoken) {
        std::printf("espeak-ng or sox failed\n");
        return 1;
    }
    const std::vector<qint16>& samples = *spoken;
    // One second is 16000 samples, so 160000 samples make 10 s.
    const double audioSeconds = double(samples.size()) / 16000.0;

    // Read after the speech is made, so that the sample buffer does not count towards the
    // decoder's growth.
    const double rssBefore = residentMB();
    const auto loadStart = std::chrono::steady_clock::now();
    auto loaded = PocketSphinxDecoder::load(config);
    const double loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
    if (!loaded) {
        std::printf("load failed: %s\n", qPrintable(loaded.error().description()));
        return 1;
    }
    const double rssLoaded = residentMB();
    // The result still owns the decoder, so it has to outlive this reference.
    PocketSphinxDecoder& decoder = **loaded;

    constexpr int runs = 3;
    double worst = 0;
    double total = 0;
    QString heard;
    for (int run = 0; run < runs; ++run) {
        const double cpuStart = threadCpuSeconds();
        if (!decoder.startUtterance())
            return 1;
        // 100 ms chunks, as the capture hands them over, with the same speech checks.
        bool wasInSpeech = false;
        for (size_t at = 0; at < samples.size(); at += 1600) {
            // The last chunk may be short: 4000 samples go in as 1600, 1600 and 800.
            const size_t n = std::min<size_t>(1600, samples.size() - at);
            if (!decoder.process(std::span<const qint16>(samples.data() + at, n)))
                return 1;
            (void)decoder.hypothesis();
            const bool inSpeech = decoder.inSpeech();
            // Speech giving way to silence closes the utterance. Its text is read before the next
            // one starts, and the new one takes the chunks that follow, so an utterance is open
            // whenever the loop ends.
            if (wasInSpeech && !inSpeech) {
                (void)decoder.endUtterance();
                heard += decoder.hypothesis() + QLatin1Char(' ');
                (void)decoder.startUtterance();
            }
            wasInSpeech = inSpeech;
        }
        (void)decoder.endUtterance();
        heard += decoder.hypothesis();
        // 4 s of processor time over 10 s of audio gives 0.4.
        const double factor = (threadCpuSeconds() - cpuStart) / audioSeconds;
        worst = std::max(worst, factor);
        total += factor;
        // Only the last run's text is kept for printing.
        if (run + 1 < runs)
            heard.clear();
    }
    const double rssAfter = residentMB();

    std::printf("audio: %.1f s of espeak-ng speech at 16 kHz\n", audioSeconds);
    std::printf("decoder load: %.0f ms, resident memory +%.0f MB (%.0f MB -> %.0f MB; %.0f MB after decoding)\n",
        loadSeconds * 1000, rssLoaded - rssBefore, rssBefore, rssLoaded, rssAfter);
    std::printf("real-time factor on one core: mean %.3f, worst %.3f of %d runs (budget 0.5): %s\n", total / runs,
        worst, runs, worst <= 0.5 ? "within" : "OVER");
    std::printf("heard: %s\n", qPrintable(heard.simplified()));
    // The slowest run decides, not the mean: 2 means over budget, while 1 is kept for a failed
    // setup or decode.
    return worst <= 0.5 ? 0 : 2;
}

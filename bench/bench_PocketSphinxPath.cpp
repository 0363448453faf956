// The on-device recogniser against the bare library, side by side in one run: the
// decoder's load, and the real-time factor of decoding the same espeak-ng speech, once
// through the program's own path (PocketSphinxRecognizer loading on its decoder thread,
// a PocketSphinxAnalyzer reading a SpeechAudioStream and posting its results to the
// main thread) and once through a stand-in that calls libpocketsphinx's C API itself
// with the same model files and values, in the same steps per 100 ms chunk. Each round
// loads a fresh decoder on both sides and decodes with it, the order of the two sides
// alternating from round to round; a first round warms the page cache and the
// libraries and is not counted. Goal: the program's path at most 1.1x the stand-in's
// for the load and for the real-time factor (median of the rounds' ratios).
//
// The process pins itself (the decoder thread too) to the last processor it may run
// on, so both sides run on the same core: left to the scheduler on a shared machine,
// the side whose thread lands on a busier core runs the same library code slower, and
// the spread of the ratio hides the path's own cost. `--unpinned` leaves it to the
// scheduler, as the program runs.
//
//   bench_PocketSphinxPath [--unpinned] [rounds]     (7 rounds by default)
#include "BenchSpeech.h"
#include "Linux/Speech/PocketSphinxAnalyzer.h"
#include "Linux/Speech/PocketSphinxConfig.h"
#include "Linux/Speech/PocketSphinxRecognizer.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>

#include <pocketsphinx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace quorvik;

namespace {

constexpr size_t chunkFrames = 1600; // 100 ms at 16 kHz, as the capture hands them over

double processCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Minor page faults of the process so far: fresh memory touched for the first time.
double pageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Pins the process to the last processor of its allowed set; that processor, or -1.
int pinToOneProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return -1;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
    }
    return -1;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().trimmed();
}

// What one side measured in one round.
struct Sample {
    double loadWall = 0; // s, from asking for the decoder to holding it
    double loadCpu = 0; // s of the process's processor time meanwhile
    double decodeWall = 0;
    double decodeCpu = 0;
    double loadFaults = 0;
    double decodeFaults = 0;
    QString heard;
};

// --- the program's path ---

tl::expected<Sample, QString> throughProgram(const PocketSphinxConfig& config, const std::vector<qint16>& samples)
{
    Sample sample;
    PocketSphinxRecognizer recognizer(config);
    double wall = nowSeconds();
    double cpu = processCpuSeconds();
    double faults = pageFaults();
    auto loading = recognizer.load();
    const auto loaded = QCoro::waitFor(loading);
    sample.loadWall = nowSeconds() - wall;
    sample.loadCpu = processCpuSeconds() - cpu;
    sample.loadFaults = pageFaults() - faults;
    if (!loaded)
        return tl::unexpected(loaded.error().description());

    std::unique_ptr<SpeechAnalyzer> analyzer = recognizer.makeAnalyzer(QStringLiteral("en-US"));
    auto preparing = analyzer->prepareToAnalyze(PocketSphinxAnalyzer::decoderFormat);
    if (const auto prepared = QCoro::waitFor(preparing); !prepared)
        return tl::unexpected(prepared.error().description());
    QObject::connect(analyzer.get(), &SpeechAnalyzer::result, [&sample](const QString& text, bool isFinal) {
        if (isFinal)
            sample.heard += text + QLatin1Char(' ');
    });
    // The capture's part (filling the stream) is done before the clock starts: all the
    // audio is there, so the decoder thread never waits for the next chunk.
    auto stream = std::make_shared<SpeechAudioStream>();
    for (size_t at = 0; at < samples.size(); at += chunkFrames) {
        const size_t n = std::min(chunkFrames, samples.size() - at);
        stream->yield(SpeechAudioChunk { PocketSphinxAnalyzer::decoderFormat,
            std::vector<qint16>(samples.begin() + qsizetype(at), samples.begin() + qsizetype(at + n)), qsizetype(n) });
    }
    stream->finish();
    wall = nowSeconds();
    cpu = processCpuSeconds();
    faults = pageFaults();
    auto starting = analyzer->start(stream);
    if (const auto started = QCoro::waitFor(starting); !started)
        return tl::unexpected(started.error().description());
    auto finishing = analyzer->finalizeAndFinishThroughEndOfInput();
    const auto finished = QCoro::waitFor(finishing);
    sample.decodeWall = nowSeconds() - wall;
    sample.decodeCpu = processCpuSeconds() - cpu;
    sample.decodeFaults = pageFaults() - faults;
    if (!finished)
        return tl::unexpected(finished.error().description());
    return sample;
}

// --- the bare library ---

tl::expected<Sample, QString> throughLibrary(const PocketSphinxConfig& config, const std::vector<qint16>& samples)
{
    Sample sample;
    const QByteArray hmm = QFile::encodeName(config.acousticModel());
    const QByteArray dict = QFile::encodeName(config.dictionary());
    const QByteArray lm = QFile::encodeName(config.languageModel());
    double wall = nowSeconds();
    double cpu = processCpuSeconds();
    double faults = pageFaults();
    cmd_ln_t* arguments = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
        dict.constData(), "-logfn", "/dev/null", "-samprate", "16000", nullptr);
    if (!arguments)
        return tl::unexpected(QStringLiteral("the configuration was refused"));
    ps_decoder_t* decoder = ps_init(arguments);
    cmd_ln_free_r(arguments);
    sample.loadWall = nowSeconds() - wall;
    sample.loadCpu = processCpuSeconds() - cpu;
    sample.loadFaults = pageFaults() - faults;
    if (!decoder)
        return tl::unexpected(QStringLiteral("the decoder did not load"));
    const std::unique_ptr<ps_decoder_t, int (*)(ps_decoder_t*)> owned(decoder, ps_free);

    // The same calls per chunk as a live analysis makes: the hypothesis after each chunk,
    // the voice detection, and an utterance ended after a stretch of speech heard as words.
    wall = nowSeconds();
    cpu = processCpuSeconds();
    faults = pageFaults();
    if (ps_start_utt(decoder) < 0)
        return tl::unexpected(QStringLiteral("no utterance could be started"));
    bool wasInSpeech = false;
    for (size_t at = 0; at < samples.size(); at += chunkFrames) {
        const size_t n = std::min(chunkFrames, samples.size() - at);
        if (ps_process_raw(decoder, samples.data() + at, n, FALSE, FALSE) < 0)
            return tl::unexpected(QStringLiteral("the audio could not be decoded"));
        const char* guess = ps_get_hyp(decoder, nullptr);
        const bool inSpeech = ps_get_in_speech(decoder) != 0;
        if (wasInSpeech && !inSpeech && guess && *guess) {
            ps_end_utt(decoder);
            if (const char* final = ps_get_hyp(decoder, nullptr); final && *final)
                sample.heard += QString::fromUtf8(final) + QLatin1Char(' ');
            if (ps_start_utt(decoder) < 0)
                return tl::unexpected(QStringLiteral("no utterance could be started"));
        }
        wasInSpeech = inSpeech;
    }
    ps_end_utt(decoder);
    if (const char* final = ps_get_hyp(decoder, nullptr); final && *final)
        sample.heard += QString::fromUtf8(final);
    sample.decodeWall = nowSeconds() - wall;
    sample.decodeCpu = processCpuSeconds() - cpu;
    sample.decodeFaults = pageFaults() - faults;
    return sample;
}

// --- figures ---

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return { median, values.front(), values.back() };
}

template <typename Field>
void printRow(const char* what, const std::vector<Sample>& program, const std::vector<Sample>& library, Field field,
    double scale, const char* unit)
{
    std::vector<double> ours;
    std::vector<double> bare;
    std::vector<double> ratios;
    for (size_t i = 0; i < program.size(); ++i) {
        ours.push_back(field(program[i]) * scale);
        bare.push_back(field(library[i]) * scale);
        ratios.push_back(field(program[i]) / field(library[i]));
    }
    const Spread o = spread(ours);
    const Spread b = spread(bare);
    const Spread r = spread(ratios);
    std::printf("%-26s program %8.3f %s (%.3f-%.3f)  library %8.3f %s (%.3f-%.3f)  ratio %.3fx (%.3f-%.3f)\n", what,
        o.median, unit, o.low, o.high, b.median, unit, b.low, b.high, r.median, r.low, r.high);
}

double medianRatio(const std::vector<Sample>& program, const std::vector<Sample>& library, double Sample::*field)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < program.size(); ++i)
        ratios.push_back(program[i].*field / library[i].*field);
    return spread(ratios).median;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool unpinned = arguments.contains(QStringLiteral("--unpinned"));
    int rounds = 7;
    for (const QString& argument : arguments)
        if (argument.toInt() > 0)
            rounds = argument.toInt();
    const int pinned = unpinned ? -1 : pinToOneProcessor();
    if (!unpinned && pinned < 0) {
        std::printf("could not pin the process to one processor\n");
        return 1;
    }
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
    const double audioSeconds = double(samples.size()) / 16000.0;

    const QByteArray loadBefore = loadAverage();
    std::vector<Sample> program;
    std::vector<Sample> library;
    for (int round = 0; round <= rounds; ++round) {
        tl::expected<Sample, QString> ours;
        tl::expected<Sample, QString> bare;
        if (round % 2 == 0) {
            ours = throughProgram(config, samples);
            bare = throughLibrary(config, samples);
        } else {
            bare = throughLibrary(config, samples);
            ours = throughProgram(config, samples);
        }
        if (!ours || !bare) {
            std::printf("round %d failed: %s\n", round, qPrintable(!ours ? ours.error() : bare.error()));
            return 1;
        }
        if (ours->heard.simplified() != bare->heard.simplified()) {
            std::printf("the two heard different words:\n  program: %s\n  library: %s\n",
                qPrintable(ours->heard.simplified()), qPrintable(bare->heard.simplified()));
            return 1;
        }
        if (round == 0) {
            std::printf("heard (both): %s\n", qPrintable(ours->heard.simplified()));
            continue; // warm-up
        }
        program.push_back(*ours);
        library.push_back(*bare);
    }
    const QByteArray loadAfter = loadAverage();

    std::printf("audio: %.1f s of espeak-ng speech at 16 kHz, %d rounds after a warm-up, order alternating\n",
        audioSeconds, rounds);
    std::printf("machine load (/proc/loadavg): before %s, after %s; %d processors\n", loadBefore.constData(),
        loadAfter.constData(), int(sysconf(_SC_NPROCESSORS_ONLN)));
    if (unpinned)
        std::printf("threads left to the scheduler\n");
    else
        std::printf("both sides pinned to processor %d\n", pinned);
    std::printf("median (min-max):\n");
    printRow(
        "decoder load, wall", program, library, [](const Sample& s) { return s.loadWall; }, 1000, "ms");
    printRow(
        "decoder load, processor", program, library, [](const Sample& s) { return s.loadCpu; }, 1000, "ms");
    printRow(
        "decoder load, page faults", program, library, [](const Sample& s) { return s.loadFaults; }, 1, "  ");
    printRow(
        "real-time factor, proc.", program, library,
        [audioSeconds](const Sample& s) { return s.decodeCpu / audioSeconds; }, 1, "  ");
    printRow(
        "real-time factor, wall", program, library,
        [audioSeconds](const Sample& s) { return s.decodeWall / audioSeconds; }, 1, "  ");
    printRow(
        "decoding, page faults", program, library, [](const Sample& s) { return s.decodeFaults; }, 1, "  ");

    const double loadRatio = medianRatio(program, library, &Sample::loadWall);
    const double decodeRatio = medianRatio(program, library, &Sample::decodeCpu);
    const bool within = loadRatio <= 1.1 && decodeRatio <= 1.1;
    std::printf("goal: the program's load (wall) and real-time factor (processor) at most 1.1x the library's: "
                "%.3fx and %.3fx: %s\n",
        loadRatio, decodeRatio, within ? "within" : "OVER");
    return within ? 0 : 2;
}

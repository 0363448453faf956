// The pending queue's and the saved recordings' budgets: a 180-second WAV capture saved
// as a pending item (all of it on the main thread, synced to disk), the main thread's
// share of handing the same capture to the recordings store, a rescan of 1,000 items,
// a prune of a folder of 10,000 recordings, and the AAC encode of 180 seconds of audio.
// Runs on the build folder's disk and on /dev/shm (tmpfs). Prints the median and the
// worst of the repetitions, in milliseconds.
#include "Audio/RecordingTranscoder.h"
#include "Live/DictationProcessingPolicy.h"
#include "Stores/PendingTranscriptions.h"
#include "Stores/RecordingAudioStore.h"
#include "Stores/SidecarMeta.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtEndian>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace quorvik;

namespace {

// Elapsed time, not processor time, so waits on the disk or on another thread inside `work` count.
// The monotonic clock is not moved by changes to the system time. The nanosecond part may be
// negative and still adds up: from 1.9 s to 2.1 s gives 1000 - 800 = 200 ms.
double wallMs(const std::function<void()>& work)
{
    timespec a {}, b {};
    clock_gettime(CLOCK_MONOTONIC, &a);
    work();
    clock_gettime(CLOCK_MONOTONIC, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

// Sorts its own copy; `ms` must not be empty. The repetition counts used here are odd, so the
// index is the true middle, such as 4 of 9 or 7 of 15. Only the median decides the verdict, and a
// median equal to the budget reads OVER; the worst value is just shown.
void report(const char* what, const char* where, std::vector<double> ms, double budget)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%-38s %-6s median %8.3f ms  worst %8.3f ms  budget %7.1f ms  %s\n", what, where, median, ms.back(),
        budget, median < budget ? "ok" : "OVER");
    // Shows each line as soon as its measurement ends, also when the output goes to a pipe or a
    // file.
    std::fflush(stdout);
}

// 16 kHz mono 16-bit PCM, a tone with a little noise, as the capture path writes it.
QByteArray wav(int seconds)
{
    const quint32 frames = quint32(seconds) * 16000;
    // Left uninitialized because every byte is written below: the header fields fill offsets 0 to
    // 43 without a gap and the samples fill the rest. For 180 seconds that is 2,880,000 frames, so
    // 44 + 5,760,000 bytes.
    QByteArray out(44 + qsizetype(frames) * 2, Qt::Uninitialized);
    char* p = out.data();
    const auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, p + at); };
    const auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, p + at); };
    memcpy(p, "RIFF", 4);
    // The RIFF size leaves out the tag and the size field itself, hence 8 less than the file.
    put32(4, quint32(out.size() - 8));
    memcpy(p + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 16000);
    // These fields must agree with each other: 16000 frames a second at 2 bytes each is 32000
    // bytes a second, and the next field is those 2 bytes per frame.
    put32(28, 32000);
    put16(32, 2);
    put16(34, 16);
    memcpy(p + 36, "data", 4);
    put32(40, frames * 2);
    // A fixed seed gives the same bytes on each run, so results can be compared. The
    // multiplication wraps around, which is well defined for unsigned values.
    quint32 noise = 1;
    for (quint32 i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double sample
            = 0.3 * std::sin(2 * M_PI * 220 * i / 16000.0) + 0.02 * (double(noise >> 16) / 65536.0 - 0.5);
        // The tone and the noise together stay within 0.31 of full scale, about 10,158, so the
        // value fits 16 bits without clipping.
        qToLittleEndian(qint16(std::lround(sample * 32767)), p + 44 + qsizetype(i) * 2);
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Each block works in its own subfolder and its own scope, so no store sees another's files. `dir`
// is declared first and therefore outlives the stores; the folder is removed when the function
// returns.
void run(const QString& base, const char* where, const QByteArray& capture)
{
    QTemporaryDir dir(base + QStringLiteral("/quorvik-bench-XXXXXX"));
    const DictationProcessingPolicy policy { true, false, {}, {} };

    {
        PendingTranscriptions queue(dir.filePath(QStringLiteral("pending")));
        std::vector<double> saves;
        for (int i = 0; i < 9; ++i) {
            std::optional<QUuid> id;
            saves.push_back(wallMs([&] {
                auto saving = queue.save(capture, TranscriptionAudioFormat::wav, 180'000, QStringLiteral("org.example"),
                    policy, QUuid::createUuid());
                // Waiting inside the timed work makes the figure cover the save to its end, not
                // just the call that starts it.
                auto saved = QCoro::waitFor(std::move(saving));
                if (saved)
                    id = saved->id;
            }));
            // Removed outside the timing, so that saved items do not pile up and weigh on later
            // repetitions.
            if (id)
                (void)QCoro::waitFor(queue.remove(*id));
        }
        report("pending save, 180 s WAV (main thread)", where, saves, 100);
    }

    {
        // What an add pays on the main thread for its recording: queueing the save.
        RecordingAudioStore store(dir.filePath(QStringLiteral("recordings-share")));
        QSemaphore done;
        std::vector<double> shares;
        for (int i = 0; i < 9; ++i) {
            shares.push_back(wallMs([&] { store.save(capture, QUuid::createUuid(), [&](auto) { done.release(); }); }));
            // Waits outside the timing for the save to finish, so that jobs do not queue up behind
            // each other. The callback has to come from another thread, because acquire() blocks
            // this one without running its event loop.
            done.acquire();
        }
        report("recording save, main-thread share", where, shares, 1);
    }

    {
        const QString folder = dir.filePath(QStringLiteral("pending-1000"));
        QDir().mkpath(folder);
        for (int i = 0; i < 1000; ++i) {
            PendingItem item;
            item.id = QUuid::createUuid();
            item.audioFormat = TranscriptionAudioFormat::m4a;
            item.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + qint64(i) * 1000, Qt::UTC);
            item.durationMs = 4000;
            item.processingPolicy = policy;
            item.acceptedText = QString(300, QLatin1Char('a'));
            item.attempts = i % 3;
            item.lastError = QStringLiteral("The request timed out.");
            // The sidecar and its audio file share one stem, the upper-case id without braces. The
            // audio is only filler bytes.
            const QString name = item.id.toString(QUuid::WithoutBraces).toUpper();
            writeFile(QDir(folder).filePath(name + QStringLiteral(".json")), SidecarMeta::from(item).encoded());
            writeFile(QDir(folder).filePath(name + QStringLiteral(".m4a")), QByteArray(2000, 'm'));
        }
        // Created after the folder is filled, so the 1,000 items are already there for each timed
        // rescan.
        PendingTranscriptions queue(folder);
        std::vector<double> scans;
        for (int i = 0; i < 15; ++i)
            scans.push_back(wallMs([&] { queue.rescan(); }));
        // A different count means the times above belong to another amount of work; it is printed,
        // and the run goes on.
        if (queue.items().size() != 1000)
            std::printf("rescan listed %lld items\n", qlonglong(queue.items().size()));
        report("rescan, 1,000 items", where, scans, 100);
    }

    {
        std::vector<double> prunes;
        // Each round fills a new folder, because a prune deletes files and a second one on the
        // same folder would find nothing left to delete.
        for (int round = 0; round < 5; ++round) {
            const QString folder = dir.filePath(QStringLiteral("recordings-%1").arg(round));
            QDir().mkpath(folder);
            QSet<QUuid> keep;
            for (int i = 0; i < 10'000; ++i) {
                const QUuid id = QUuid::createUuid();
                // Even indices are kept, so 5,000 of the 10,000 files are to go.
                if (i % 2 == 0)
                    keep.insert(id);
                writeFile(QDir(folder).filePath(id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a")),
                    QByteArray(64, 'r'));
            }
            RecordingAudioStore store(folder);
            QSemaphore done;
            // Timed from the queueing to the completion: the whole job on the worker.
            prunes.push_back(wallMs([&] {
                store.reconcile(keep, [&](auto) { done.release(); });
                done.acquire();
            }));
        }
        report("prune 10,000 files (half kept)", where, prunes, 500);
    }
}

// Works in the system's temporary folder, whatever bases `run` was given, so its report names no
// place. Each repetition writes a new output file instead of replacing the last one.
void encode(const QByteArray& capture)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.wav"));
    writeFile(in, capture);
    std::vector<double> encodes;
    for (int i = 0; i < 5; ++i) {
        const QString out = dir.filePath(QStringLiteral("out-%1.m4a").arg(i));
        encodes.push_back(wallMs([&] {
            if (!RecordingTranscoder::encodeAAC(in, out))
                std::printf("encode failed\n");
        }));
    }
    report("AAC encode, 180 s", "", encodes, 2000);
}

} // namespace

// Once the measurements are through, the exit code is 0 whatever the verdicts say; a budget that
// was missed shows only in the printed lines.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*=false");
    // Made once and shared by all measurements, so that building it is not part of any timing.
    const QByteArray capture = wav(180);
    // The disk measured is the one that holds the working directory at the start.
    run(QDir::currentPath(), "disk", capture);
    if (QDir(QStringLiteral("/dev/shm")).exists())
        run(QStringLiteral("/dev/shm"), "tmpfs", capture);
    encode(capture);
    return 0;
}

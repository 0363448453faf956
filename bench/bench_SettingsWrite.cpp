// A settings write as the main thread pays for it: one value set, then the event loop's
// next turn (where a write of the file would run), over a small settings file and over
// one that a transform of 2,000 long combining sequences grew to 8 MB. Also the time
// until the file holds the write. Prints the median and the worst of 25 writes, in
// milliseconds. Run pinned to one core for steady figures: `taskset -c 2 bench_SettingsWrite`.
#include "Config/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace quorvik;

namespace {

double wallMs(const std::function<void()>& work)
{
    timespec a {}, b {};
    clock_gettime(CLOCK_MONOTONIC, &a);
    work();
    clock_gettime(CLOCK_MONOTONIC, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

void report(const char* what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    std::printf("%-48s median %8.3f ms  worst %8.3f ms\n", what, samples[samples.size() / 2], samples.back());
}

void measure(const char* label, qsizetype bulkBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorvik.conf"));
    {
        UserDefaults seed(path);
        // What the transforms key held: prompts of long combining sequences.
        QString prompt;
        while (prompt.size() * 2 < bulkBytes)
            prompt += QStringLiteral("e") + QString(260, QChar(0x0301));
        seed.setValue(QStringLiteral("transforms.custom"), prompt);
    }
    UserDefaults defaults(path);
    std::vector<double> mainThread;
    std::vector<double> onDisk;
    for (int i = 0; i < 25; ++i) {
        mainThread.push_back(wallMs([&] {
            defaults.setValue(QStringLiteral("sounds.enabled"), i % 2 == 0);
            QCoreApplication::processEvents();
        }));
        onDisk.push_back(wallMs([&] { defaults.sync(); }));
    }
    char line[96];
    std::snprintf(line, sizeof line, "%s: main thread", label);
    report(line, mainThread);
    std::snprintf(line, sizeof line, "%s: until the file holds it", label);
    report(line, onDisk);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    measure("small file", 0);
    measure("8 MB file", 8 << 20);
    return 0;
}

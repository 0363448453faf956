// Start to tray icon, and resident memory at that moment and once idle, for the
// program against a bare Qt tray icon (bench_HelloTray) and a bare Qt Quick
// hello-world (bench_HelloQuick) on the same session and renderer. Run inside
// scripts/testenv: all need the display, and the program a tray host and a keyring.
// Budgets: start to tray icon at most 3x the bare tray icon's; start-up RSS at most 3x
// and idle RSS at most 2x the hello-world's.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    double startMs = -1;
    double startRssMb = -1;
    double idleRssMb = -1;
};

double rssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Starts `program`, waits for `marker` on its output and reads its resident set, lets
// it idle for 3 s, reads it again and stops it.
Run measure(const QString& program, const QByteArray& marker, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    Run run;
    QByteArray seen;
    while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        seen += process.readAll();
        if (seen.contains(marker)) {
            run.startMs = double(clock.nsecsElapsed()) / 1e6;
            run.startRssMb = rssMb(process.processId());
            break;
        }
    }
    if (run.startMs >= 0) {
        QThread::sleep(3); // idle: nothing asked of the program
        run.idleRssMb = rssMb(process.processId());
    } else {
        std::fprintf(
            stderr, "%s never printed \"%s\":\n%s\n", qPrintable(program), marker.constData(), seen.constData());
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int rounds = 5;
    std::vector<double> trayStart, helloStartRss, helloIdleRss, quorvikStart, quorvikStartRss, quorvikIdleRss;
    for (int i = 0; i < rounds; ++i) {
        // A fresh home each round: no settings, no history, signed out.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        // A configured backend (nothing listens there): the program's own start, without
        // the local backend's.
        environment.insert(QStringLiteral("QUORVIK_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
        const Run tray
            = measure(QStringLiteral(QUORVIK_HELLO_TRAY), "tray icon shown (tray available=true)", environment);
        const Run hello = measure(QStringLiteral(QUORVIK_HELLO_QUICK), "first frame", environment);
        const Run quorvik
            = measure(QStringLiteral(QUORVIK_EXECUTABLE), "Quorvik started (tray available=true)", environment);
        if (tray.startMs < 0 || hello.startMs < 0 || quorvik.startMs < 0)
            return 2;
        trayStart.push_back(tray.startMs);
        helloStartRss.push_back(hello.startRssMb);
        helloIdleRss.push_back(hello.idleRssMb);
        quorvikStart.push_back(quorvik.startMs);
        quorvikStartRss.push_back(quorvik.startRssMb);
        quorvikIdleRss.push_back(quorvik.idleRssMb);
    }
    const double startRatio = median(quorvikStart) / median(trayStart);
    const double startRssRatio = median(quorvikStartRss) / median(helloStartRss);
    const double idleRssRatio = median(quorvikIdleRss) / median(helloIdleRss);
    std::printf("bare tray icon: shown %.0f ms\n", median(trayStart));
    std::printf("hello-world: RSS at first frame %.1f MB, idle %.1f MB\n", median(helloStartRss), median(helloIdleRss));
    std::printf("quorvik: tray icon %.0f ms, RSS then %.1f MB, idle %.1f MB\n", median(quorvikStart),
        median(quorvikStartRss), median(quorvikIdleRss));
    std::printf("ratios: start %.2fx (budget 3x), start-up RSS %.2fx (budget 3x), idle RSS %.2fx (budget 2x)\n",
        startRatio, startRssRatio, idleRssRatio);
    return startRatio <= 3 && startRssRatio <= 3 && idleRssRatio <= 2 ? 0 : 1;
}

// From the call to the posted paste keystroke, on the X clipboard of the session, with
// the paste target program (tests/support/PasteTarget) focused and owning the
// clipboard before each paste, as the user's own application would: with a few bytes
// of text and HTML on it (budget 25 ms), and with a 10 MB image (the snapshot holds a
// copy: peak memory should stay under 2.5 times its size), fetched by the paste or kept
// ready beforehand as during a capture. Each paste is restored
// once the target has fetched the text; how often that took the 2 s cap instead is
// counted. Run inside scripts/testenv.
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Linux/X11/X11KeystrokeSender.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Paste/PasteService.h"
#include "support/PasteTargetProcess.h"

#include <QGuiApplication>
#include <QtTest>

#include <sys/resource.h>

#include <algorithm>

using namespace quorvik;
using namespace std::chrono_literals;

namespace {

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Without the target program built, start() fails and the benchmark says so.
QString targetProgram()
{
#ifdef QUORVIK_PASTE_TARGET
    return QStringLiteral(QUORVIK_PASTE_TARGET);
#else
    return {};
#endif
}

} // namespace

class bench_Paste : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(target.start(), "the paste target did not come up with the focus");
        QVERIFY(keys.available());
    }

    void smallClipboard()
    {
        constexpr int pastes = 20;
        const QByteArray own = "own text/plain=" + QByteArray("a few words").toBase64()
            + " text/html=" + QByteArray("<p>a <b>few</b> words</p>").toBase64();
        QList<double> ms;
        const int capsBefore = pasteboard.fetchTimeouts();
        for (int i = 0; i < pastes; ++i) {
            const auto count = pasteboard.changeCount();
            QCOMPARE(target.ask(own), "ok");
            QTRY_VERIFY(pasteboard.changeCount() != count);
            QElapsedTimer timer;
            timer.start();
            const auto outcome = QCoro::waitFor(service.pasteWithOutcome("hello world", {}, false, 150ms));
            ms << timer.nsecsElapsed() / 1e6;
            QVERIFY(outcome.eventWasPosted());
            QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        }
        std::sort(ms.begin(), ms.end());
        qInfo("small clipboard, call to keystroke over %d pastes: median %.1f ms, slowest %.1f ms (budget 25 ms); "
              "restore waited for the 2 s cap %d times",
            pastes, ms[pastes / 2], ms.last(), pasteboard.fetchTimeouts() - capsBefore);
    }

    // Once each: the snapshot of a 10 MB image another program owns, fetched by the
    // paste or kept ready beforehand (as while the user speaks), then its restore.
    void largeImage_data()
    {
        QTest::addColumn<bool>("keptReady");
        QTest::newRow("fetched by the paste") << false;
        QTest::newRow("kept ready") << true;
    }
    void largeImage()
    {
        QFETCH(bool, keptReady);
        const int size = 10 * 1024 * 1024;
        const auto count = pasteboard.changeCount();
        QCOMPARE(target.ask("fill image/png " + QByteArray::number(size)), "ok");
        QTRY_VERIFY(pasteboard.changeCount() != count);
        if (keptReady) {
            QSignalSpy fetched(&pasteboard, &X11Pasteboard::snapshotFetched);
            pasteboard.keepSnapshotReady(true);
            QVERIFY(fetched.wait(10000));
        }
        const int capsBefore = pasteboard.fetchTimeouts();
        const long before = peakKilobytes();
        QElapsedTimer timer;
        timer.start();
        const auto outcome = QCoro::waitFor(service.pasteWithOutcome("hello world", {}, false, 150ms));
        const double ms = timer.nsecsElapsed() / 1e6;
        QVERIFY(outcome.eventWasPosted());
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        const double grown = double(peakKilobytes() - before) * 1024.0;
        pasteboard.keepSnapshotReady(false);
        // The peak is the process's: only the first row's growth says what a snapshot costs.
        qInfo("10 MB image, %s: call to keystroke %.1f ms; peak memory grew by %.1f MB (%.2f times the image); "
              "restore waited for the 2 s cap %d times",
            keptReady ? "snapshot kept ready" : "fetched by the paste", ms, grown / 1048576.0, grown / size,
            pasteboard.fetchTimeouts() - capsBefore);
    }

private:
    test::PasteTargetProcess target { targetProgram() };
    X11Pasteboard pasteboard;
    X11KeystrokeSender keys;
    DesktopWorkspace workspace;
    PasteService service { pasteboard, keys, workspace, [] { return true; } };
};

QTEST_MAIN(bench_Paste)
#include "bench_Paste.moc"

/*
 * Turns download reports, which may come from several threads, into rising values for one
 * callback. A report raises a mark, and a delivery queued on the event loop carries the mark as it
 * stands when that delivery runs. Download reports within 100 ms of the last queued delivery raise
 * the mark but queue nothing. Tests must therefore turn the event loop, through settle() or
 * QTRY_VERIFY, before they look at what was delivered.
 */
#include "OnDevice/Parakeet/ParakeetDownloadProgressRelay.h"

#include "support/TestEntry.h"

#include <QCoreApplication>
#include <QTest>

#include <cmath>
#include <limits>
#include <thread>

namespace ParakeetDownloadProgressRelayTests {

using namespace quorvik;
using namespace std::chrono_literals;
using Phase = ParakeetDownloadProgress::Phase;

namespace {

// The member order matters: handler is initialised from relay, so relay must come first. Both
// lambdas capture this, so a Fixture must not be copied or moved. Time stands still unless a test
// changes now.
struct Fixture {
    ContinuousInstant now { 10s };
    QList<double> delivered;
    std::shared_ptr<ParakeetDownloadProgressRelay> relay
        = ParakeetDownloadProgressRelay::create([this](double v) { delivered.append(v); }, [this] { return now; });
    std::function<void(const ParakeetDownloadProgress&)> handler = relay->handler();

    void download(double overall, int total = 1) { handler({ Phase::downloading, overall, 0, total }); }
    void settle() { QCoreApplication::processEvents(); }
};

} // namespace

class tst_ParakeetDownloadProgressRelay : public QObject {
    Q_OBJECT
private slots:
    // The download fills the first half of the overall progress, so the fraction is doubled and
    // held between 0 and 1: 0.25 gives 0.5, while 0.6 would give 1.2 and becomes 1.
    void doubling_data()
    {
        QTest::addColumn<double>("overall");
        QTest::addColumn<double>("value");
        QTest::newRow("quarter") << 0.25 << 0.5;
        QTest::newRow("half") << 0.5 << 1.0;
        QTest::newRow("more") << 0.6 << 1.0;
        QTest::newRow("negative") << -0.1 << 0.0;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void doubling()
    {
        QFETCH(double, overall);
        QFETCH(double, value);
        QCOMPARE(ParakeetDownloadProgressRelay::downloadFraction(overall), value);
    }

    void zeroIsNotAboveTheStartingMark()
    {
        Fixture f;
        f.download(0.0);
        f.settle();
        QVERIFY(f.delivered.isEmpty());
        f.download(0.01);
        f.settle();
        QCOMPARE(f.delivered, QList<double> { 0.02 });
    }

    // The first report puts the mark at 0.2. The second doubles to 0.1 and the third to 0.2 again,
    // and neither is above the mark.
    void smallerAndEqualReportsAreDropped()
    {
        Fixture f;
        f.download(0.1);
        f.download(0.05);
        f.download(0.1);
        f.settle();
        QCOMPARE(f.delivered, QList<double> { 0.2 });
    }

    // Inside 100 ms of the last queued delivery the mark rises unseen; the next report
    // after the window carries the highest value.
    void reportsWithinTheGapWaitForTheNextDelivery()
    {
        Fixture f;
        f.download(0.05);
        f.settle();
        // Ten steps of 5 ms end 50 ms after the first delivery, with the mark at 2 * 0.15 = 0.3.
        // That value is not delivered, because the report at exactly 100 ms, already outside the
        // gap, raises the mark to 0.4 first.
        for (int i = 1; i <= 10; ++i) {
            f.now += 5ms;
            f.download(0.05 + 0.01 * i);
        }
        f.settle();
        QCOMPARE(f.delivered, QList<double> { 0.1 });
        f.now = ContinuousInstant(10s) + 100ms;
        f.download(0.2);
        f.settle();
        QCOMPARE(f.delivered, (QList<double> { 0.1, 0.4 }));
    }

    void compilingDeliversTheEndAtOnce()
    {
        Fixture f;
        f.download(0.1);
        f.settle();
        f.now += 1ms;
        // Compiling means the download is over, so it reports 1 and ignores the gap, here only 1
        // ms old. Later reports cannot exceed 1 and are dropped.
        f.handler({ Phase::compiling, 0.0, 0, 0 });
        f.settle();
        QCOMPARE(f.delivered, (QList<double> { 0.2, 1.0 }));
        f.download(0.9);
        f.handler({ Phase::compiling, 0.0, 0, 0 });
        f.settle();
        QCOMPARE(f.delivered.size(), 2);
    }

    void aQueuedDeliveryCarriesTheEnd()
    {
        Fixture f;
        // Not settled in between: the queued delivery runs only after compiling has raised the
        // mark, so it carries 1 and the 0.2 is not seen.
        f.download(0.1);
        f.handler({ Phase::compiling, 0.0, 0, 0 });
        f.settle();
        QCOMPARE(f.delivered, QList<double> { 1.0 });
    }

    void listingAndNoFilesDeliverNothing()
    {
        Fixture f;
        f.handler({ Phase::listing, 0.4, 0, 0 });
        f.download(0.3, 0);
        f.settle();
        QVERIFY(f.delivered.isEmpty());
        f.download(0.01);
        f.settle();
        QCOMPARE(f.delivered, QList<double> { 0.02 }); // the mark was still 0
    }

    // From several threads at once: every value delivered is higher than the last.
    void concurrentReportsStayOrdered()
    {
        // Needs no lock: the workers only call the handler, and the deliveries run on this thread
        // once QTRY_VERIFY turns the event loop.
        std::vector<double> seen;
        auto relay = ParakeetDownloadProgressRelay::create([&](double v) { seen.push_back(v); });
        auto handler = relay->handler();
        std::vector<std::thread> threads;
        // Thread t reports the numbers i * 4 + t, so the four together cover 0 to 500 * 4 + 3 =
        // 2003 once each, interleaved. Halving cancels the relay's doubling, which leaves n /
        // 2003.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([handler, t] {
                for (int i = 0; i <= 500; ++i)
                    handler({ Phase::downloading, 0.5 * (i * 4 + t) / 2003.0, 0, 1 });
            });
        for (auto& thread : threads)
            thread.join();
        handler({ Phase::compiling, 0, 0, 0 });
        QTRY_VERIFY(!seen.empty() && seen.back() == 1.0);
        for (std::size_t i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i] > seen[i - 1]);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ParakeetDownloadProgressRelay)

} // namespace ParakeetDownloadProgressRelayTests

#include "tst_ParakeetDownloadProgressRelay.moc"

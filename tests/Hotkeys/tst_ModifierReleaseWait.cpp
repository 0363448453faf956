/*
 * Runs ModifierReleaseWait::wait against a table of scenarios on simulated time, so no case really
 * waits. Each row says when the modifiers are released, when the window closes and which sleep
 * fails. The test turns these into a fake clock and two predicates, then compares the outcome's
 * kind and elapsed time and the number of sleeps.
 */
#include "Hotkeys/ModifierReleaseWait.h"

#include "support/TestEntry.h"

#include <QtTest>

namespace ModifierReleaseWaitTests {

using namespace quorvik;
using namespace std::chrono_literals;
using Outcome = ModifierReleaseWait::Outcome;

class tst_ModifierReleaseWait : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
};

// Times in ms on a clock that moves only when the wait sleeps; -1 means never.
void tst_ModifierReleaseWait::outcomes_data()
{
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("releasedAt");
    QTest::addColumn<int>("closesAt");
    QTest::addColumn<int>("cutShortAtSleep"); // the sleep (1st, 2nd...) that is cut short
    QTest::addColumn<Outcome::Kind>("kind");
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<int>("sleeps");

    using K = Outcome::Kind;
    QTest::newRow("no cap, held") << 0 << -1 << -1 << -1 << K::timedOut << 0 << 0;
    QTest::newRow("no cap, not held") << 0 << 0 << -1 << -1 << K::released << 0 << 0;
    // Closing wins over release when both already hold at the start.
    QTest::newRow("no cap, not held, closed") << 0 << 0 << 0 << -1 << K::closed << 0 << 0;
    QTest::newRow("nothing held at the start") << 500 << 0 << -1 << -1 << K::released << 0 << 0;
    QTest::newRow("closed at the start") << 500 << 0 << 0 << -1 << K::closed << 0 << 0;
    // Sleeps are 20 ms, so a release at 50 is noticed at 60, after the third.
    QTest::newRow("released after 50 ms") << 500 << 50 << -1 << -1 << K::released << 60 << 3;
    QTest::newRow("held through the cap") << 150 << -1 << -1 << -1 << K::timedOut << 160 << 8;
    // At 160 both the cap and the close have passed, and the timeout wins.
    QTest::newRow("held through the cap as the window closes") << 150 << -1 << 150 << -1 << K::timedOut << 160 << 8;
    // The close at 30 is seen at 40, yet closed reports zero elapsed.
    QTest::newRow("window closes while held") << 500 << -1 << 30 << -1 << K::closed << 0 << 2;
    // Only the first sleep advances time, hence 20 ms for two sleeps.
    QTest::newRow("given up while held") << 500 << -1 << -1 << 2 << K::timedOut << 20 << 2;
}

void tst_ModifierReleaseWait::outcomes()
{
    QFETCH(int, cap);
    QFETCH(int, releasedAt);
    QFETCH(int, closesAt);
    QFETCH(int, cutShortAtSleep);

    ContinuousInstant now { 5s };
    // A nonzero start exposes elapsed times not measured relative to it.
    const ContinuousInstant start = now;
    int sleeps = 0;
    ModifierReleaseWait::Clock clock {
        [&] { return now; },
        [&](std::chrono::nanoseconds d) -> QCoro::Task<bool> {
            // Counted before the cut-short check, so the failing sleep is included.
            ++sleeps;
            if (sleeps == cutShortAtSleep)
                co_return false;
            now += d;
            co_return true;
        },
    };
    // Negative times yield false, so the negated predicates below stay true forever.
    auto at = [&](int ms) { return ms >= 0 && now - start >= std::chrono::milliseconds(ms); };
    const Outcome outcome = QCoro::waitFor(ModifierReleaseWait::wait(
        std::chrono::milliseconds(cap), clock, [&] { return !at(releasedAt); }, [&] { return !at(closesAt); }));

    QTEST(outcome.kind, "kind");
    QTEST(int(std::chrono::duration_cast<std::chrono::milliseconds>(outcome.elapsed).count()), "elapsed");
    QTEST(sleeps, "sleeps");
}

QUORVIK_TEST_GUILESS_MAIN(tst_ModifierReleaseWait)

} // namespace ModifierReleaseWaitTests

#include "tst_ModifierReleaseWait.moc"

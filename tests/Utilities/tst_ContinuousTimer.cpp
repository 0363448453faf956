#include "Utilities/ContinuousTimer.h"

#include "support/TestEntry.h"
#include "support/WaitPast.h"

#include <QSignalSpy>
#include <QTest>

namespace ContinuousTimerTests {

using namespace quorvik;
using namespace std::chrono_literals;

namespace {

using test::waitPast;

} // namespace

// The real timer on CLOCK_BOOTTIME: these waits are the timer's own, a few milliseconds.
class tst_ContinuousTimer : public QObject {
    Q_OBJECT
private slots:
    void firesOnceAfterItsInterval()
    {
        ContinuousTimer timer;
        QSignalSpy fired(&timer, &ContinuousTimer::timeout);
        timer.start(5ms);
        QVERIFY(timer.isActive());
        QVERIFY(fired.wait(2000));
        QVERIFY(!timer.isActive());
        waitPast(30ms); // one more period, had it repeated, would have come due long before
        QCOMPARE(fired.size(), 1);
    }

    void stopAndRestart()
    {
        ContinuousTimer timer;
        QSignalSpy fired(&timer, &ContinuousTimer::timeout);
        timer.start(5ms);
        timer.stop();
        QVERIFY(!timer.isActive());
        timer.start(10min); // a restart replaces the pending period
        waitPast(30ms); // the replaced 5 ms would have come due first
        QCOMPARE(fired.size(), 0);
        timer.start(1ms);
        QVERIFY(fired.wait(2000));
        QCOMPARE(fired.size(), 1);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ContinuousTimer)

} // namespace ContinuousTimerTests

#include "tst_ContinuousTimer.moc"

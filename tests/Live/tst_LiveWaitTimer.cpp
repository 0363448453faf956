#include "Live/LiveWaitTimer.h"

#include "support/TestEntry.h"
#include "support/WaitPast.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

#include <string_view>

namespace LiveWaitTimerTests {

using namespace quorvik;
using namespace std::chrono_literals;

namespace {

// The timer descriptors this process holds open.
int timerDescriptors()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t length = ::readlink(qPrintable(fds.filePath(fd)), target, sizeof target - 1);
        if (length > 0 && std::string_view(target, size_t(length)) == "anon_inode:[timerfd]")
            ++count;
    }
    return count;
}

using test::waitPast;

} // namespace

// The real clock: these waits are the timer's own, a few milliseconds.
class tst_LiveWaitTimer : public QObject {
    Q_OBJECT
private slots:
    // It fires once, may be armed again from its own time-out, and holds a descriptor
    // only while armed.
    void firesOnceAndHoldsNothingWhileIdle()
    {
        const int before = timerDescriptors();
        LiveWaitTimer timer;
        QCOMPARE(timerDescriptors(), before);
        int fired = 0;
        bool activeInside = true;
        connect(&timer, &ContinuousTimer::timeout, this, [&] {
            ++fired;
            activeInside = timer.isActive();
            if (fired == 1)
                timer.start(1ms);
        });
        timer.start(5ms);
        QVERIFY(timer.isActive());
        QCOMPARE(timerDescriptors(), before + 1);
        QTRY_COMPARE(fired, 2);
        QVERIFY(!activeInside);
        QVERIFY(!timer.isActive());
        waitPast(30ms); // had it repeated, it would have come due long before
        QCOMPARE(fired, 2);
        QTRY_COMPARE(timerDescriptors(), before);
    }

    void aStopReleasesItAndARestartReplacesThePeriod()
    {
        const int before = timerDescriptors();
        LiveWaitTimer timer;
        QSignalSpy fired(&timer, &ContinuousTimer::timeout);
        timer.start(5ms);
        timer.stop();
        QVERIFY(!timer.isActive());
        QTRY_COMPARE(timerDescriptors(), before);
        timer.start(5ms);
        timer.start(10min);
        waitPast(30ms); // the replaced 5 ms would have come due first
        QCOMPARE(fired.size(), 0);
        QVERIFY(timer.isActive());
        timer.start(1ms);
        QVERIFY(fired.wait(2000));
        QCOMPARE(fired.size(), 1);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveWaitTimer)

} // namespace LiveWaitTimerTests

#include "tst_LiveWaitTimer.moc"

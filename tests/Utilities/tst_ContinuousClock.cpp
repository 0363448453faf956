#include "Utilities/ContinuousClock.h"
#include "Utilities/ContinuousTimer.h"

#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace ContinuousClockTests {

using namespace quorvik;
using namespace std::chrono_literals;

class tst_ContinuousClock : public QObject {
    Q_OBJECT
private slots:
    void readsTheBootClock()
    {
        timespec boot {};
        const ContinuousInstant before = ContinuousClock::now();
        ::clock_gettime(CLOCK_BOOTTIME, &boot);
        const ContinuousInstant after = ContinuousClock::now();
        const ContinuousInstant direct(std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec));
        QVERIFY(before <= direct);
        QVERIFY(direct <= after);
    }

    // A timer armed for an interval never fires before that interval has passed on
    // this clock: both read the same clock, so a deadline handed over as an instant
    // and a timer armed for what remains of it agree.
    void timerFiresOnTheSameClock()
    {
        ContinuousTimer timer;
        QSignalSpy fired(&timer, &ContinuousTimer::timeout);
        ContinuousInstant firedAt {};
        connect(&timer, &ContinuousTimer::timeout, this, [&] { firedAt = ContinuousClock::now(); });
        const ContinuousInstant armedAt = ContinuousClock::now();
        timer.start(20ms);
        QVERIFY(fired.wait(5000));
        QVERIFY(firedAt - armedAt >= 20ms);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ContinuousClock)

} // namespace ContinuousClockTests

#include "tst_ContinuousClock.moc"

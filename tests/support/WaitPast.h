#pragma once

#include "Utilities/ContinuousTimer.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

namespace quorvik::test {

// Returns once a timer armed now for `interval` has fired. A firing due before that
// deadline is ready first, and the event loop hands ready timers over in the order
// they were made, so it has been delivered by then: "nothing more fired" is proven by
// order, not by a wait.
inline void waitPast(std::chrono::milliseconds interval)
{
    ContinuousTimer later;
    QSignalSpy fired(&later, &ContinuousTimer::timeout);
    later.start(interval);
    QVERIFY(fired.wait(2000));
}

} // namespace quorvik::test

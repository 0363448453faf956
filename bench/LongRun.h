#pragma once

#include <QtGlobal>

#include <chrono>

namespace quorvik::bench {

// Qt Test's watchdog bounds a whole test function, all its rows together, at five
// minutes; a bench whose run takes longer sets its own bound, unless one is given.
inline void allowTheWholeRun(std::chrono::minutes atMost)
{
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qint64(atMost.count()) * 60'000));
}

} // namespace quorvik::bench

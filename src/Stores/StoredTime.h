#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace quorvik {

// Times as the stores keep them: seconds since 1970 as a 64-bit float, with a fraction.
namespace StoredTime {

inline double seconds(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}
inline QDateTime fromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

} // namespace StoredTime
} // namespace quorvik

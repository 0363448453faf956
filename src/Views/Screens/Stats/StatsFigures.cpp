/*
 * Turns numbers into the short texts the statistics show. Rounding and truncating share one helper
 * that prints without decimals, and the percentage builds on the rounding one.
 */
#include "Views/Screens/Stats/StatsFigures.h"

#include "Views/Screens/Settings/UsageSummary.h"

#include <cmath>

namespace quorvik::StatsFigures {

namespace {

QString wholeNumber(double value)
{
    // NaN and infinities show as "0" instead of "nan" or "inf".
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Adding 0 turns a negative zero into zero, so no "-0" shows.
    return QString::number(value + 0.0, 'f', 0);
}

} // namespace

QString rounded(double value)
{
    return wholeNumber(std::round(value));
}

QString truncated(double value)
{
    return wholeNumber(std::trunc(value));
}

QString percent(double share)
{
    return rounded(share * 100) + u'%';
}

QString grouped(qint64 value)
{
    return UsageSummary::format(value);
}

QString hmString(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    // 3725 seconds give 1 h and (3725 % 3600) / 60 = 2 m; the last 5 seconds are dropped.
    const qint64 m = (seconds % 3600) / 60;
    if (seconds >= 3600)
        return QString::number(h) + QStringLiteral("h ") + QString::number(m) + u'm';
    if (m >= 1)
        return QString::number(m) + u'm';
    return QString::number(seconds) + u's';
}

} // namespace quorvik::StatsFigures

/*
 * Turns durations and ages into short texts, and tells a caller when an age text is due for
 * another look. The functions are pure: the current time is always passed in, so a text and its
 * refresh delay agree when both get the same `now`. Units are picked by comparing against rising
 * thresholds, and smaller remainders are cut off, not rounded.
 */
#include "Utilities/TimeFormatting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvik::TimeFormatting {

QString timeSaved(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0s");
    const double rounded = std::round(seconds); // halves away from zero
    constexpr double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    // Converting a double outside the 64-bit range is undefined, so the value is clamped first;
    // infinities and NaN have already left above.
    const std::int64_t s = static_cast<std::int64_t>(std::clamp(rounded, -limit, limit));
    const auto n = [](std::int64_t v) { return QString::number(v); };
    if (s < 60)
        return n(s) + u's';
    if (s < 3600) {
        const std::int64_t m = s / 60, r = s % 60;
        return r == 0 ? n(m) + u'm' : n(m) + QStringLiteral("m ") + n(r) + u's';
    }
    if (s < 86400) {
        // Leftover seconds are dropped: 3661 gives h = 1 and m = 61 % 60 = 1, so "1h 1m".
        const std::int64_t h = s / 3600, m = (s / 60) % 60;
        return m == 0 ? n(h) + u'h' : n(h) + QStringLiteral("h ") + n(m) + u'm';
    }
    const std::int64_t d = s / 86400, h = (s / 3600) % 24;
    return h == 0 ? n(d) + u'd' : n(d) + QStringLiteral("d ") + n(h) + u'h';
}

QString relativeShort(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid() || !now.isValid())
        return QStringLiteral("0s ago");
    const std::int64_t s = date.msecsTo(now) / 1000; // toward zero
    const auto n = [](std::int64_t v) { return QString::number(v); };
    if (s < 60)
        return n(std::max<std::int64_t>(s, 0)) + QStringLiteral("s ago");
    if (s < 3600)
        return n(s / 60) + QStringLiteral("m ago");
    if (s < 86400)
        return n(s / 3600) + QStringLiteral("h ago");
    if (s < 604800)
        return n(s / 86400) + QStringLiteral("d ago");
    // 3024000 seconds are 35 days, so weeks stop at 4 and day 35 reads "1 mo ago".
    if (s < 3024000)
        return n(s / 604800) + QStringLiteral(" wk ago");
    if (s < 31104000)
        return n(std::max<std::int64_t>(s / 2592000, 1)) + QStringLiteral(" mo ago");
    // Months end at 360 days but a year divides by 365, so days 360 to 364 would give 0 without
    // the lower bound of 1.
    return n(std::max<std::int64_t>(s / 31536000, 1)) + QStringLiteral(" yr ago");
}

std::chrono::milliseconds untilRelativeShortChanges(const QDateTime& date, const QDateTime& now)
{
    constexpr std::int64_t second = 1000;
    constexpr std::int64_t minute = 60 * second;
    constexpr std::int64_t hour = 60 * minute;
    constexpr std::int64_t day = 24 * hour;
    if (!date.isValid() || !now.isValid())
        return std::chrono::milliseconds(day);
    const std::int64_t age = std::max<std::int64_t>(date.msecsTo(now), 0);
    const std::int64_t step = age < minute ? second : age < hour ? minute : age < day ? hour : day;
    // The result lies between 1 ms and a full step, never 0, so a timer set from it can't spin. An
    // age of 61500 ms uses the minute step: 60000 - 1500 = 58500. Week, month and year thresholds
    // are whole days, so the day step never jumps over a change.
    return std::chrono::milliseconds(step - age % step);
}

} // namespace quorvik::TimeFormatting

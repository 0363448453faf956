#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace quorvik::TimeFormatting {

// The short time-saved text of the Home panel: "59s", "1m 1s", "1h 1m", "1d 1h".
QString timeSaved(double seconds);

// A list row's short age of `date` at `now`: "59s ago", "1m ago", "23h ago", "6d ago",
// "4 wk ago", "11 mo ago" (30-day months), "1 yr ago" (365-day years). A date after
// `now`, or an invalid one, reads "0s ago".
QString relativeShort(const QDateTime& date, const QDateTime& now);
// How long until relativeShort(date, now) reads otherwise: to the next second under a
// minute, the next minute under an hour, the next hour under a day, else the next day.
std::chrono::milliseconds untilRelativeShortChanges(const QDateTime& date, const QDateTime& now);

} // namespace quorvik::TimeFormatting

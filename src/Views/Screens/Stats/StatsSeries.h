#pragma once

#include "Account/UsageApp.h"
#include "Account/UsageDay.h"
#include "Account/UsageHour.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quorvik::StatsSeries {

// One day of the usage breakdown. The day stays a calendar date: a day whose local
// midnight does not exist (a time-zone change at 00:00) is still that day.
struct DayPoint {
    QString id; // the day key exactly as the server sent it
    QDate date;
    qint64 transcriptions = 0;
    qint64 words = 0;
    qint64 seconds = 0;

    bool operator==(const DayPoint&) const = default;
};

// One hour of the day, as the server numbered it (0 to 23 expected, passed on as sent).
struct HourPoint {
    qint64 hour = 0;
    qint64 transcriptions = 0;
    qint64 words = 0;

    bool operator==(const HourPoint&) const = default;
};

// One application the user dictated into, with its share of all dictations.
struct AppRow {
    QString id; // the application's id, or "unknown"
    QString name; // its display name, or "Unknown"
    qint64 transcriptions = 0; // at least 1
    double share = 0; // 0 to 1

    bool operator==(const AppRow&) const = default;
};

// The display name of an installed application by id, none when none is known.
using NameLookup = std::function<std::optional<QString>(const QString& appID)>;

// The days in the server's order; a key that is not a valid "yyyy-MM-dd" day is left out.
QList<DayPoint> days(const std::optional<QList<UsageDay>>& daily);
// The hours sorted by hour, entries of the same hour in the order received.
QList<HourPoint> hours(const std::optional<QList<UsageHour>>& hourly);
// The applications with at least one dictation, in the server's order. A negative count
// is counted as 0, so the shares never pass 1 and add up to 1.
QList<AppRow> appRows(const std::optional<QList<UsageApp>>& byApp, const NameLookup& lookup);
// `lookup`'s name for `appID`, remembered for the rest of the run; a failed look-up is
// remembered as the id itself. Main thread only.
QString displayName(const QString& appID, const NameLookup& lookup);

// Activity levels 0 to 4 of the rows × cols days ending with the week of `today`, column
// after column (Monday in row 0, the current week in the last column); empty when rows
// or cols is below 1. Days after today are 0.
QList<int> heatmapLevels(const QList<DayPoint>& days, int rows, int cols, QDate today);

// "12a", "9a", "12p", "3p": the hour of the day in twelve-hour form, taken modulo 24.
QString hourLabel(qint64 hour);
// The abbreviated month and the day in the current locale's order ("Mar 5" in US
// English, "5. März" in German).
QString shortDay(QDate date);

// Sums that a hostile server's figures cannot overflow: they stop at the extremes.
qint64 saturatingAdd(qint64 a, qint64 b);

} // namespace quorvik::StatsSeries

/*
 * Turns the server's optional usage lists into clean series for the charts, and gives them their
 * labels. Missing lists become empty series, days with unreadable keys and applications without
 * transcriptions are dropped, and sums stop at the integer limits instead of overflowing. The day
 * points made here are also what the heatmap levels are worked out from. Application names and the
 * date format are cached in function statics without a lock, so calls must not run at the same
 * time.
 */
#include "Views/Screens/Stats/StatsSeries.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace quorvik::StatsSeries {

namespace {

// Names found (or not) once per run: asking the desktop means reading its entries.
QHash<QString, QString>& nameCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

// The abbreviated-month-and-day pattern of one locale, rebuilt only when the locale
// changes.
struct ShortDayFormat {
    QString localeName;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

// Returns a formatter owned by the static cache, or null if ICU cannot make one. The pointer holds
// only until a call under another locale replaces it.
icu::SimpleDateFormat* shortDayFormat()
{
    static ShortDayFormat cached;
    const QString localeName = QLocale().name();
    if (cached.format && cached.localeName == localeName)
        return cached.format.get();
    cached.localeName = localeName;
    // Dropped before the rebuild, so a failure leaves no formatter of the old locale behind and
    // the next call tries again.
    cached.format.reset();
    const icu::Locale locale(localeName.toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return nullptr;
    // The skeleton names only the wanted fields; ICU picks their order and punctuation for the
    // locale.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("MMMd"), status);
    if (U_FAILURE(status))
        return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // The day is formatted from its noon in UTC, so no local clock change can move it.
    format->setTimeZone(*icu::TimeZone::getGMT());
    cached.format = std::move(format);
    return cached.format.get();
}

} // namespace

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // Overflow needs two operands of the same sign, so the sign of b tells which limit was passed.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

QList<DayPoint> days(const std::optional<QList<UsageDay>>& daily)
{
    QList<DayPoint> points;
    if (!daily)
        return points;
    static const QRegularExpression dayKey(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    points.reserve(daily->size());
    for (const UsageDay& day : *daily) {
        // Checks only the shape: "2025-02-30" passes here and is dropped below as an invalid date.
        if (!dayKey.match(day.date).hasMatch())
            continue;
        const QDate date = QDate::fromString(day.date, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            continue;
        points.append(DayPoint { day.date, date, day.transcriptions, day.words, day.seconds });
    }
    return points;
}

QList<HourPoint> hours(const std::optional<QList<UsageHour>>& hourly)
{
    QList<HourPoint> points;
    if (!hourly)
        return points;
    points.reserve(hourly->size());
    for (const UsageHour& hour : *hourly)
        points.append(HourPoint { hour.hour, hour.transcriptions, hour.words });
    // Stable, so entries with the same hour keep the server's order; they are not merged.
    std::stable_sort(
        points.begin(), points.end(), [](const HourPoint& a, const HourPoint& b) { return a.hour < b.hour; });
    return points;
}

QString displayName(const QString& appID, const NameLookup& lookup)
{
    QHash<QString, QString>& cache = nameCache();
    // The id alone is the key, so a hit returns the first answer even when a different lookup is
    // passed.
    if (const auto it = cache.constFind(appID); it != cache.cend())
        return *it;
    std::optional<QString> found = lookup ? lookup(appID) : std::nullopt;
    // A failed or empty answer is stored as the id itself, so that application is not asked for
    // again in this run.
    const QString name = found && !found->isEmpty() ? *found : appID;
    cache.insert(appID, name);
    return name;
}

// Makes one row per application in the server's order, with its share of all transcriptions.
// Counts of 3 and 1 give 0.75 and 0.25.
QList<AppRow> appRows(const std::optional<QList<UsageApp>>& byApp, const NameLookup& lookup)
{
    QList<AppRow> rows;
    if (!byApp || byApp->isEmpty())
        return rows;
    qint64 total = 0;
    // Negative counts add nothing, matching the rows skipped below, so they cannot shrink the
    // total and inflate the shares.
    for (const UsageApp& app : *byApp)
        total = saturatingAdd(total, std::max<qint64>(app.transcriptions, 0));
    if (total < 1)
        return rows;
    for (const UsageApp& app : *byApp) {
        if (app.transcriptions < 1)
            continue;
        AppRow row;
        if (app.appBundleID) {
            row.id = *app.appBundleID;
            row.name = displayName(*app.appBundleID, lookup);
        } else {
            row.id = QStringLiteral("unknown");
            row.name = QStringLiteral("Unknown");
        }
        row.transcriptions = app.transcriptions;
        row.share = double(app.transcriptions) / double(total);
        rows.append(row);
    }
    return rows;
}

// Gives each cell a level from 0 to 4, column by column: a column is a week, the last one holds
// today, and the cell at (row, col) sits at index col * rows + row. Without a valid date or any
// activity all levels are 0.
QList<int> heatmapLevels(const QList<DayPoint>& days, int rows, int cols, QDate today)
{
    if (rows < 1 || cols < 1)
        return {};
    const qsizetype cellCount = qsizetype(rows) * cols;
    QList<int> fallback(cellCount, 0);
    if (!today.isValid())
        return fallback;

    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back 2 days and a
    // Monday stays.
    const QDate weekStart = today.addDays(1 - today.dayOfWeek()); // the Monday of this week
    const QDate gridStart = weekStart.addDays(-7 * qint64(cols - 1));
    if (!gridStart.isValid())
        return fallback;

    // Only the days inside the grid are summed: the others cannot show.
    QHash<QDate, qint64> sums;
    for (const DayPoint& point : days) {
        if (point.date < gridStart || point.date > today)
            continue;
        // A new date starts at 0, and repeated entries for one date add up.
        qint64& sum = sums[point.date];
        sum = saturatingAdd(sum, point.transcriptions);
    }

    QList<qint64> values;
    values.reserve(cellCount);
    qint64 max = 0;
    for (int col = 0; col < cols; ++col) {
        for (int row = 0; row < rows; ++row) {
            const QDate date = gridStart.addDays(qint64(col) * 7 + row);
            // Days after today stay in the grid as 0, so the current week's column keeps its full
            // height.
            const qint64 value = date.isValid() && date <= today ? sums.value(date, 0) : 0;
            values.append(value);
            max = std::max(max, value);
        }
    }
    if (max < 1)
        return fallback;

    QList<int> levels;
    levels.reserve(cellCount);
    for (const qint64 value : std::as_const(values)) {
        if (value < 1) {
            levels.append(0);
            continue;
        }
        // Rounding up keeps the faintest activity visible: with a maximum of 20, counts of 1 to 5
        // give level 1, 6 gives 2 and 20 gives 4.
        const double level = std::ceil(double(value) / double(max) * 4.0);
        levels.append(int(std::clamp(level, 1.0, 4.0)));
    }
    return levels;
}

QString hourLabel(qint64 hour)
{
    qint64 h = hour % 24;
    // The remainder keeps the sign of the hour, so -1 becomes 23 and reads "11p".
    if (h < 0)
        h += 24;
    const QChar suffix = h < 12 ? u'a' : u'p';
    // On the 12-hour clock 13 becomes "1p", while 0 and 12 both come out as 0 and read "12a" and
    // "12p".
    qint64 number = h < 12 ? h : h - 12;
    if (number == 0)
        number = 12;
    return QString::number(number) + suffix;
}

QString shortDay(QDate date)
{
    if (!date.isValid())
        return {};
    if (icu::SimpleDateFormat* format = shortDayFormat()) {
        const UDate noon = UDate(date.startOfDay(Qt::UTC).toMSecsSinceEpoch() + 12 * 3600 * 1000);
        icu::UnicodeString text;
        format->format(noon, text);
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }
    return QLocale().toString(date, QStringLiteral("MMM d"));
}

} // namespace quorvik::StatsSeries

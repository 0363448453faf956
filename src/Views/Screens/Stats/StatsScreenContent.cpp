/*
 * Works out the whole Stats screen from one set of inputs, keeping no state between calls. The day
 * list is first cut to the chosen period for the hero and the pace chart, while the heatmap takes
 * it uncut. The period's figures are the server's own totals, not sums over the days. Absent data
 * ends as a dash or a message, so a screen can be made even before statistics exist.
 */
#include "Views/Screens/Stats/StatsScreenContent.h"

#include "Views/Screens/Stats/StatsFigures.h"

#include <algorithm>
#include <cmath>

namespace quorvik {

namespace {

using Period = StatsScreenContent::Period;

const QString emDash = QStringLiteral("\u2014");

// Picks the server's totals for a period. All time needs only the statistics themselves, while the
// shorter periods sit in an optional block, so they can be absent although all time is known.
std::optional<UsagePeriod> currentPeriod(const std::optional<UsageStats>& stats, Period period)
{
    if (!stats)
        return std::nullopt;
    if (period == Period::allTime)
        return stats->allTime;
    if (!stats->periods)
        return std::nullopt;
    switch (period) {
    case Period::d7:
        return stats->periods->d7;
    case Period::d30:
        return stats->periods->d30;
    case Period::d90:
        return stats->periods->d90;
    case Period::allTime:
        break;
    }
    return std::nullopt;
}

// Gives the first reason that applies for a hero without a figure: no statistics, nothing ever
// dictated, no daily list, or a period without words. The loading text needs absent statistics, so
// a refresh over known ones does not bring it back.
QString heroEmptyMessage(const StatsScreenContent::Inputs& in)
{
    if (!in.stats)
        return in.loading ? QStringLiteral("Loading your usage\u2026") : QStringLiteral("No usage data yet.");
    if (in.period == Period::allTime)
        return QStringLiteral("No dictation yet \u2014 your first capture lands here.");
    if (!in.stats->daily)
        return QStringLiteral("Daily breakdown isn't available yet.");
    return QStringLiteral("No dictation in the last %1 days.").arg(StatsScreenContent::dayCount(in.period).value_or(0));
}

StatsHeroContent heroContent(const StatsScreenContent::Inputs& in, const QList<StatsSeries::DayPoint>& periodDays)
{
    if (in.period == Period::allTime) {
        // One transcription is enough for the lifetime view, even if it counted no words.
        if (in.stats && in.stats->allTime.transcriptions >= 1)
            return StatsHeroContent::lifetime(in.stats->allTime.words, in.stats->allTime.transcriptions);
        return StatsHeroContent::empty(heroEmptyMessage(in));
    }
    QList<double> values;
    values.reserve(periodDays.size());
    double sum = 0;
    for (const StatsSeries::DayPoint& day : periodDays) {
        values.append(double(day.words));
        sum += double(day.words);
    }
    // An empty list ends here too, since none_of is true for it. The division below therefore
    // never has a zero count, and a trend made here holds at least one value above zero.
    if (std::none_of(values.cbegin(), values.cend(), [](double v) { return v > 0; }))
        return StatsHeroContent::empty(heroEmptyMessage(in));
    // The figures are the server's: an absurd sum stops at the extremes rather than overflow.
    const double average = std::round(sum / double(values.size()));
    // Just below the qint64 maximum of about 9.223e18, so the cast of the clamped average stays in
    // range.
    constexpr double limit = 9.2e18;
    return StatsHeroContent::trend(std::move(values), qint64(std::clamp(average, -limit, limit)));
}

QString subLineOf(const StatsHeroContent& hero)
{
    switch (hero.kind) {
    case StatsHeroContent::Kind::lifetime:
        return QStringLiteral("captures: ") + QString::number(hero.captures);
    case StatsHeroContent::Kind::trend: {
        // heroContent() makes a trend only from a list with a positive value, so neither iterator
        // is the end; with an empty list both would be, and could not be read.
        const auto [low, high] = std::minmax_element(hero.values.cbegin(), hero.values.cend());
        return QStringLiteral("min ") + StatsFigures::truncated(*low) + QStringLiteral(" \u00b7 peak ")
            + StatsFigures::truncated(*high);
    }
    case StatsHeroContent::Kind::empty:
        break;
    }
    return emDash;
}

} // namespace

const QList<Period>& StatsScreenContent::periods()
{
    static const QList<Period> all { Period::d7, Period::d30, Period::d90, Period::allTime };
    return all;
}

QString StatsScreenContent::periodID(Period period)
{
    switch (period) {
    case Period::d7:
        return QStringLiteral("7d");
    case Period::d30:
        return QStringLiteral("30d");
    case Period::d90:
        return QStringLiteral("90d");
    case Period::allTime:
        break;
    }
    return QStringLiteral("all");
}

std::optional<Period> StatsScreenContent::periodFromID(const QString& id)
{
    // Matching against periodID() keeps the spelling of the ids in one place. The match is exact,
    // so "7D" finds no period.
    for (const Period period : periods()) {
        if (periodID(period) == id)
            return period;
    }
    return std::nullopt;
}

QString StatsScreenContent::label(Period period)
{
    switch (period) {
    case Period::d7:
        return QStringLiteral("7 days");
    case Period::d30:
        return QStringLiteral("30 days");
    case Period::d90:
        return QStringLiteral("90 days");
    case Period::allTime:
        break;
    }
    return QStringLiteral("All time");
}

std::optional<int> StatsScreenContent::dayCount(Period period)
{
    switch (period) {
    case Period::d7:
        return 7;
    case Period::d30:
        return 30;
    case Period::d90:
        return 90;
    case Period::allTime:
        break;
    }
    return std::nullopt;
}

QList<StatsSeries::DayPoint> StatsScreenContent::daysOf(const std::optional<UsageStats>& stats)
{
    return StatsSeries::days(stats ? stats->daily : std::optional<QList<UsageDay>>());
}

StatsScreenContent StatsScreenContent::make(const Inputs& in)
{
    StatsScreenContent content;
    const std::optional<UsageStats>& stats = in.stats;

    QString metaLine;
    if (stats)
        metaLine = StatsFigures::grouped(stats->allTime.transcriptions) + QStringLiteral(" captures all time");
    else
        metaLine = in.loading ? QStringLiteral("loading\u2026") : QStringLiteral("no data yet");
    content.metaLines = QStringList { QStringLiteral("period: ") + label(in.period), metaLine };

    const QList<StatsSeries::DayPoint>& allDays = in.days;
    const std::optional<int> count = dayCount(in.period);
    // Counts entries, not calendar days: of 90 entries, d7 keeps the last 7 in list order, so the
    // list has to run oldest first. All time has no count and keeps the whole list, as does a list
    // no longer than the period.
    content.periodDays = count && allDays.size() > *count ? allDays.last(*count) : allDays;
    // Tells a missing daily list from an empty one; daysOf() gives an empty list for both.
    const bool hasDailyData = stats && stats->daily;

    content.heroTitle
        = in.period == Period::allTime ? QStringLiteral("Lifetime words") : QStringLiteral("Words per day");
    content.hero = heroContent(in, content.periodDays);
    // Derived from the finished hero, so it has to follow it.
    content.heroSubLine = subLineOf(content.hero);

    if (const std::optional<UsagePeriod> figures = currentPeriod(stats, in.period)) {
        content.totalWords = StatsFigures::grouped(figures->words);
        content.captures = StatsFigures::grouped(figures->transcriptions);
        content.time = StatsFigures::hmString(figures->seconds);
    } else {
        content.totalWords = content.captures = content.time = emDash;
    }
    const qint64 windowDays = stats && stats->days ? *stats->days : defaultWindowDays;
    content.windowCaption = QStringLiteral("last %1 days").arg(windowDays);

    content.heatmap = ActivityHeatmapModel::make(allDays, hasDailyData, in.today);
    content.timeOfDay
        = TimeOfDayChartModel::make(StatsSeries::hours(stats ? stats->hourly : std::optional<QList<UsageHour>>()));
    content.pace = WPMChartModel::make(content.periodDays, hasDailyData);
    content.apps = AppDistributionModel::make(
        StatsSeries::appRows(stats ? stats->byApp : std::optional<QList<UsageApp>>(), in.lookup),
        stats && stats->byApp);
    return content;
}

} // namespace quorvik

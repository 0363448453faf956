#pragma once

#include "Account/UsageStats.h"
#include "Views/Screens/Stats/ActivityHeatmapModel.h"
#include "Views/Screens/Stats/AppDistributionModel.h"
#include "Views/Screens/Stats/StatsHeroContent.h"
#include "Views/Screens/Stats/StatsSeries.h"
#include "Views/Screens/Stats/TimeOfDayChartModel.h"
#include "Views/Screens/Stats/WPMChartModel.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvik {

// Everything the Stats screen shows, worked out from the usage statistics, whether a
// fetch runs, the chosen period and today's date. Only the hero, the figures and the
// pace chart follow the period; the heatmap, hours and applications cover the server's
// whole window.
struct StatsScreenContent {
    enum class Period { d7, d30, d90, allTime };

    struct Inputs {
        const std::optional<UsageStats>& stats;
        // daysOf(stats): the day keys are read once for each new set of statistics, not
        // again for each redraw.
        const QList<StatsSeries::DayPoint>& days;
        bool loading = false;
        Period period = Period::allTime;
        QDate today;
        const StatsSeries::NameLookup& lookup;
    };

    static constexpr int defaultWindowDays = 90;
    static const QList<Period>& periods();
    static QString periodID(Period period); // "7d", "30d", "90d", "all"
    static std::optional<Period> periodFromID(const QString& id);
    static QString label(Period period); // "7 days", ..., "All time"
    static std::optional<int> dayCount(Period period);
    static QList<StatsSeries::DayPoint> daysOf(const std::optional<UsageStats>& stats);

    QStringList metaLines; // "period: All time", then the captures or the loading state
    QString heroTitle;
    QString heroSubLine;
    StatsHeroContent hero;
    QString totalWords;
    QString captures;
    QString time;
    QString windowCaption; // "last 90 days"
    QList<StatsSeries::DayPoint> periodDays;
    ActivityHeatmapModel heatmap;
    TimeOfDayChartModel timeOfDay;
    WPMChartModel pace;
    AppDistributionModel apps;

    static StatsScreenContent make(const Inputs& inputs);

    friend bool operator==(const StatsScreenContent&, const StatsScreenContent&) = default;
};

} // namespace quorvik

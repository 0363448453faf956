#pragma once

#include "Views/Screens/Stats/StatsBar.h"
#include "Views/Screens/Stats/StatsBarList.h"
#include "Views/Screens/Stats/StatsSeries.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

// The pace chart: words per minute day by day, older days fainter, the newest day with
// a pace in the accent gradient; the first and last day under it and the summary line;
// or the message shown instead.
struct WPMChartModel {
    Q_GADGET
    QML_VALUE_TYPE(wpmChartModel)
    Q_PROPERTY(bool hasChart READ hasChart)
    Q_PROPERTY(QString emptyMessage MEMBER emptyMessage)
    Q_PROPERTY(quorvik::StatsBarList bars READ barList)
    Q_PROPERTY(qreal spacing MEMBER spacing)
    Q_PROPERTY(QString firstDay MEMBER firstDay)
    Q_PROPERTY(QString lastDay MEMBER lastDay)
    Q_PROPERTY(QString summary MEMBER summary)
public:
    static constexpr qreal chartHeight = 120;
    static constexpr qreal minimumBar = 2;

    QString emptyMessage; // empty while the chart shows
    QList<StatsBar> bars;
    qreal spacing = 0;
    QString firstDay;
    QString lastDay;
    QString summary;

    static WPMChartModel make(const QList<StatsSeries::DayPoint>& days, bool hasDailyData);

    // Words per minute; none without both words and seconds.
    static std::optional<double> pace(const StatsSeries::DayPoint& day);
    // 6 points between fewer than 15 bars, 3 up to 45, then 1.
    static qreal barSpacing(qsizetype count);
    // "avg 118 wpm · peak 142 wpm", or "peak 142 wpm" when the days hold no seconds.
    static QString summaryLine(const QList<StatsSeries::DayPoint>& days, double peak);

    bool hasChart() const { return emptyMessage.isEmpty(); }
    StatsBarList barList() const { return { bars }; }

    friend bool operator==(const WPMChartModel&, const WPMChartModel&) = default;
};

} // namespace quorvik

#pragma once

#include "Views/Screens/Stats/StatsBar.h"
#include "Views/Screens/Stats/StatsBarList.h"
#include "Views/Screens/Stats/StatsSeries.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The time-of-day chart: one bar per hour given, the earliest busiest hour in the
// accent gradient, and the caption; or the message shown instead.
struct TimeOfDayChartModel {
    Q_GADGET
    QML_VALUE_TYPE(timeOfDayChartModel)
    Q_PROPERTY(bool hasChart READ hasChart)
    Q_PROPERTY(QString emptyMessage MEMBER emptyMessage)
    Q_PROPERTY(quorvik::StatsBarList bars READ barList)
    Q_PROPERTY(qreal spacing MEMBER spacing)
    Q_PROPERTY(QString caption MEMBER caption)
public:
    static constexpr qreal chartHeight = 120;
    static constexpr qreal minimumBar = 2;
    static constexpr qreal restingOpacity = 0.28;

    QString emptyMessage; // empty while the chart shows
    QList<StatsBar> bars;
    qreal spacing = 2;
    QString caption;

    static TimeOfDayChartModel make(const QList<StatsSeries::HourPoint>& hours);

    bool hasChart() const { return emptyMessage.isEmpty(); }
    StatsBarList barList() const { return { bars }; }

    friend bool operator==(const TimeOfDayChartModel&, const TimeOfDayChartModel&) = default;
};

} // namespace quorvik

#pragma once

#include "Views/Screens/Stats/StatsSeries.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The activity card: the thirteen weeks' levels for the grid and whether the legend
// shows beside the title; or the message shown instead of the grid.
struct ActivityHeatmapModel {
    Q_GADGET
    QML_VALUE_TYPE(activityHeatmapModel)
    Q_PROPERTY(bool hasChart READ hasChart)
    Q_PROPERTY(bool showsLegend MEMBER showsLegend)
    Q_PROPERTY(QString emptyMessage MEMBER emptyMessage)
    Q_PROPERTY(QList<int> levels MEMBER levels)
    Q_PROPERTY(int rows MEMBER rows)
    Q_PROPERTY(int cols MEMBER cols)
public:
    static constexpr int weekRows = 7;
    static constexpr int weekCols = 13;

    bool showsLegend = false;
    QString emptyMessage; // empty while the grid shows
    QList<int> levels;
    int rows = weekRows;
    int cols = weekCols;

    static ActivityHeatmapModel make(const QList<StatsSeries::DayPoint>& days, bool hasDailyData, QDate today);

    bool hasChart() const { return emptyMessage.isEmpty(); }

    friend bool operator==(const ActivityHeatmapModel&, const ActivityHeatmapModel&) = default;
};

} // namespace quorvik

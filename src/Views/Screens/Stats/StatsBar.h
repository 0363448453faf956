#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// One bar of a Stats bar chart: its height in points, and how it is filled (the accent
// gradient when highlighted, else the chart's colour at `opacity`).
struct StatsBar {
    Q_GADGET
    QML_VALUE_TYPE(statsBar)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(qreal height MEMBER height)
    Q_PROPERTY(bool highlighted MEMBER highlighted)
    Q_PROPERTY(qreal opacity MEMBER opacity)
public:
    QString key; // the hour or the day the bar stands for
    qreal height = 0;
    bool highlighted = false;
    qreal opacity = 1;

    friend bool operator==(const StatsBar&, const StatsBar&) = default;
};

} // namespace quorvik

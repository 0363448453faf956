#pragma once

#include "Views/Screens/Stats/StatsSeries.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// One application of the distribution: its strip segment and legend line.
struct AppShareRow {
    Q_GADGET
    QML_VALUE_TYPE(appShareRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(qreal share MEMBER share)
    Q_PROPERTY(bool accent MEMBER accent)
    Q_PROPERTY(qreal opacity MEMBER opacity)
    Q_PROPERTY(QString percent MEMBER percent)
    Q_PROPERTY(QString count MEMBER count)
public:
    QString id;
    QString name;
    qreal share = 0; // of the strip's width
    bool accent = false; // the first row: the accent; the others: ink at `opacity`
    qreal opacity = 1;
    QString percent;
    QString count;

    friend bool operator==(const AppShareRow&, const AppShareRow&) = default;
};

// The per-application chart: the strip and the legend, or the message shown instead.
struct AppDistributionModel {
    Q_GADGET
    QML_VALUE_TYPE(appDistributionModel)
    Q_PROPERTY(bool hasChart READ hasChart)
    Q_PROPERTY(QString emptyMessage MEMBER emptyMessage)
    Q_PROPERTY(QVariantList rows READ rowList)
public:
    QString emptyMessage; // empty while the chart shows
    QList<AppShareRow> rows;

    static AppDistributionModel make(const QList<StatsSeries::AppRow>& rows, bool hasAppData);
    // The ink's opacity of the row at `index` (from 1): 0.57, 0.49, ... and never below 0.15.
    static qreal inkOpacity(qsizetype index);

    bool hasChart() const { return emptyMessage.isEmpty(); }
    QVariantList rowList() const;

    friend bool operator==(const AppDistributionModel&, const AppDistributionModel&) = default;
};

} // namespace quorvik

/*
 * Turns per-application rows into the strip and legend of a chart, or into a message when there is
 * nothing to show. make() styles each row by its position and formats its figures as text, and
 * rowList() boxes the result for QML.
 */
#include "Views/Screens/Stats/AppDistributionModel.h"

#include "Views/Screens/Stats/StatsFigures.h"

#include <algorithm>

namespace quorvik {

qreal AppDistributionModel::inkOpacity(qsizetype index)
{
    // Index 6 gives 0.17; index 7 would give 0.09 and is held at 0.15.
    return std::max(0.65 - 0.08 * double(index), 0.15);
}

AppDistributionModel AppDistributionModel::make(const QList<StatsSeries::AppRow>& rows, bool hasAppData)
{
    AppDistributionModel chart;
    if (!hasAppData) {
        chart.emptyMessage = QStringLiteral("Per-app breakdown isn't available yet.");
        return chart;
    }
    if (rows.isEmpty()) {
        chart.emptyMessage = QStringLiteral("No apps yet \u2014 wherever you dictate shows up here.");
        return chart;
    }
    chart.rows.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const StatsSeries::AppRow& row = rows[i];
        AppShareRow line;
        line.id = row.id;
        line.name = row.name;
        line.share = row.share;
        // Nothing is sorted here: the accent goes to whichever row the caller put first.
        line.accent = i == 0;
        line.opacity = i == 0 ? 1 : inkOpacity(i);
        line.percent = StatsFigures::percent(row.share);
        line.count = QString::number(row.transcriptions);
        chart.rows.append(line);
    }
    return chart;
}

QVariantList AppDistributionModel::rowList() const
{
    QVariantList list;
    list.reserve(rows.size());
    for (const AppShareRow& row : rows)
        list.append(QVariant::fromValue(row));
    return list;
}

} // namespace quorvik

/*
 * Builds the activity card's value from daily points, with a message when there is nothing to
 * draw.
 */
#include "Views/Screens/Stats/ActivityHeatmapModel.h"

#include <algorithm>

namespace quorvik {

ActivityHeatmapModel ActivityHeatmapModel::make(
    const QList<StatsSeries::DayPoint>& days, bool hasDailyData, QDate today)
{
    ActivityHeatmapModel card;
    if (!hasDailyData) {
        card.emptyMessage = QStringLiteral("Daily activity isn't available yet.");
        return card;
    }
    card.levels = StatsSeries::heatmapLevels(days, card.rows, card.cols, today);
    card.showsLegend = !card.levels.isEmpty();
    // none_of also holds for an empty list, so missing levels and all-zero levels both get the
    // message, which turns hasChart() false.
    if (std::none_of(card.levels.cbegin(), card.levels.cend(), [](int level) { return level > 0; }))
        card.emptyMessage = QStringLiteral("No activity in the last 13 weeks.");
    return card;
}

} // namespace quorvik

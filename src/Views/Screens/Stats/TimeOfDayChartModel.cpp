/*
 * Scales hourly dictation counts to the tallest one: a first pass finds the maximum and the total,
 * a second makes the bars. With no entries, or no count above zero, it returns early with a
 * message and no bars.
 */
#include "Views/Screens/Stats/TimeOfDayChartModel.h"

#include <algorithm>

namespace quorvik {

TimeOfDayChartModel TimeOfDayChartModel::make(const QList<StatsSeries::HourPoint>& hours)
{
    TimeOfDayChartModel chart;
    if (hours.isEmpty()) {
        chart.emptyMessage = QStringLiteral("Hour-of-day breakdown isn't available yet.");
        return chart;
    }
    qint64 max = 0;
    qint64 total = 0;
    for (const StatsSeries::HourPoint& point : hours) {
        max = std::max(max, point.transcriptions);
        total = StatsSeries::saturatingAdd(total, point.transcriptions);
    }
    if (max <= 0) {
        chart.emptyMessage = QStringLiteral("No dictation recorded yet.");
        return chart;
    }
    // The earliest hour holding the largest count; later hours with as many are not marked.
    const auto peak = std::find_if(hours.cbegin(), hours.cend(),
        [max](const StatsSeries::HourPoint& point) { return point.transcriptions == max; });
    const qint64 peakHour = peak->hour;
    chart.bars.reserve(hours.size());
    for (const StatsSeries::HourPoint& point : hours) {
        StatsBar bar;
        bar.key = QString::number(point.hour);
        // With a maximum of 100, a count of 50 is 60 high and a count of 1 is raised from 1.2 to
        // 2, so it stays visible.
        bar.height = point.transcriptions < 1
            ? 0
            : std::max(double(point.transcriptions) / double(max) * chartHeight, minimumBar);
        // This compares hours, not positions, so entries repeating the peak hour are marked too.
        bar.highlighted = point.hour == peakHour;
        bar.opacity = bar.highlighted ? 1 : restingOpacity;
        chart.bars.append(bar);
    }
    chart.caption = QStringLiteral("busiest %1 \u00b7 %2 captures").arg(StatsSeries::hourLabel(peakHour)).arg(total);
    return chart;
}

} // namespace quorvik

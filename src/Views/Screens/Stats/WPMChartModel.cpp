/*
 * Derives words per minute from daily totals and scales the bars to the fastest day. make()
 * computes the paces first, since the peak must be known before a height can be set, then marks
 * the newest paced day and fills in the labels. Missing daily data and days without a pace lead to
 * different messages.
 */
#include "Views/Screens/Stats/WPMChartModel.h"

#include "Views/Screens/Stats/StatsFigures.h"

#include <algorithm>

namespace quorvik {

std::optional<double> WPMChartModel::pace(const StatsSeries::DayPoint& day)
{
    if (day.seconds < 1 || day.words < 1)
        return std::nullopt;
    return double(day.words) / (double(day.seconds) / 60.0);
}

qreal WPMChartModel::barSpacing(qsizetype count)
{
    if (count < 15)
        return 6;
    if (count <= 45)
        return 3;
    return 1;
}

QString WPMChartModel::summaryLine(const QList<StatsSeries::DayPoint>& days, double peak)
{
    // The average is total words over total time, so longer days weigh more: 100 words in 60 s and
    // 600 in 240 s give 140 wpm, not 125, the mean of the two paces.
    qint64 totalWords = 0;
    qint64 totalSeconds = 0;
    for (const StatsSeries::DayPoint& day : days) {
        totalWords = StatsSeries::saturatingAdd(totalWords, day.words);
        totalSeconds = StatsSeries::saturatingAdd(totalSeconds, day.seconds);
    }
    const QString peakText = QStringLiteral("peak ") + StatsFigures::rounded(peak) + QStringLiteral(" wpm");
    if (totalSeconds <= 0)
        return peakText;
    const double average = double(totalWords) / (double(totalSeconds) / 60.0);
    return QStringLiteral("avg ") + StatsFigures::rounded(average) + QStringLiteral(" wpm \u00b7 ") + peakText;
}

WPMChartModel WPMChartModel::make(const QList<StatsSeries::DayPoint>& days, bool hasDailyData)
{
    WPMChartModel chart;
    if (!hasDailyData) {
        chart.emptyMessage = QStringLiteral("Daily pace isn't available yet.");
        return chart;
    }
    QList<std::optional<double>> paces;
    paces.reserve(days.size());
    double peak = 0;
    bool anyPace = false;
    for (const StatsSeries::DayPoint& day : days) {
        paces.append(pace(day));
        if (paces.last()) {
            anyPace = true;
            peak = std::max(peak, *paces.last());
        }
    }
    // An empty list also ends here, so first() and last() below have a day to read.
    if (!anyPace) {
        chart.emptyMessage = QStringLiteral("No speaking pace yet \u2014 dictate once to see your WPM.");
        return chart;
    }
    // Every bar of the newest day that has a pace is marked (the id may repeat).
    QString latestID;
    // Newest means last in the list; dates are not compared.
    for (qsizetype i = days.size() - 1; i >= 0; --i) {
        if (paces[i]) {
            latestID = days[i].id;
            break;
        }
    }
    const double count = double(days.size());
    chart.bars.reserve(days.size());
    for (qsizetype i = 0; i < days.size(); ++i) {
        StatsBar bar;
        bar.key = days[i].id;
        // At a peak of 150, a pace of 75 is 60 high; a day without a pace keeps its place with
        // height 0.
        bar.height = paces[i] && peak > 0 ? std::max(*paces[i] / peak * chartHeight, minimumBar) : 0;
        bar.highlighted = days[i].id == latestID;
        // Over ten days the unmarked bars run from 0.2 for the first towards 0.515 for the last.
        bar.opacity = bar.highlighted ? 1 : 0.2 + 0.35 * double(i) / count;
        chart.bars.append(bar);
    }
    chart.spacing = barSpacing(days.size());
    chart.firstDay = StatsSeries::shortDay(days.first().date);
    chart.lastDay = StatsSeries::shortDay(days.last().date);
    chart.summary = summaryLine(days, peak);
    return chart;
}

} // namespace quorvik

/*
 * Checks the values and texts the Stats charts are built from, without drawing anything. Each test
 * hands small hand-made series to a model's static functions and compares the bar heights, marks,
 * opacities and captions that come back. Bars are scaled so that the highest is 120, and a model
 * with nothing to plot gives a message in place of bars. The flag for daily or per-app data tells
 * a missing breakdown from an empty one, which have different messages. Helpers reduce bar lists
 * to plain lists so that a comparison covers order and count too.
 */
#include "Views/Screens/Stats/ActivityHeatmapModel.h"
#include "Views/Screens/Stats/AppDistributionModel.h"
#include "Views/Screens/Stats/StatsHeroContent.h"
#include "Views/Screens/Stats/TimeOfDayChartModel.h"
#include "Views/Screens/Stats/WPMChartModel.h"

#include "support/TestEntry.h"

#include <QLocale>
#include <QTest>

namespace StatsChartsTests {

using namespace quorvik;
using StatsSeries::AppRow;
using StatsSeries::DayPoint;
using StatsSeries::HourPoint;

namespace {

// Builds a day of March 2024 with one dictation; the ISO date is the key by which the tests later
// name the marked bar.
DayPoint day(int dayOfMonth, qint64 words, qint64 seconds)
{
    const QDate date(2024, 3, dayOfMonth);
    return DayPoint { date.toString(Qt::ISODate), date, 1, words, seconds };
}

// Bars of height 0 stay in the list, so an empty slot in the wrong place fails the comparison.
QList<qreal> heights(const QList<StatsBar>& bars)
{
    QList<qreal> list;
    for (const StatsBar& bar : bars)
        list.append(bar.height);
    return list;
}

// Returns keys rather than a single bar, so a second marked bar or a missing mark shows up as a
// different list.
QStringList highlighted(const QList<StatsBar>& bars)
{
    QStringList keys;
    for (const StatsBar& bar : bars) {
        if (bar.highlighted)
            keys.append(bar.key);
    }
    return keys;
}

} // namespace

class tst_StatsCharts : public QObject {
    Q_OBJECT
private slots:
    // The expected texts use US English forms such as "1,234,567", so the result must not depend
    // on the machine's own locale.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void timeOfDay_data()
    {
        QTest::addColumn<QList<HourPoint>>("hours");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QList<qreal>>("heights");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<QString>("caption");
        QTest::newRow("no hours") << QList<HourPoint> {} << "Hour-of-day breakdown isn't available yet."
                                  << QList<qreal> {} << QStringList {} << "";
        // Hours that are present but all zero leave no peak to scale by, so they get a message of
        // their own instead of flat bars.
        QTest::newRow("no dictation") << QList<HourPoint> { { 9, 0, 0 }, { 10, 0, 0 } } << "No dictation recorded yet."
                                      << QList<qreal> {} << QStringList {} << "";
        // Heights are count / peak * 120: 4 of 8 gives 60. Hours 10 and 14 tie at 8 and both reach
        // 120, but only the first is marked and named. The 20 captures are the sum over the hours,
        // 4 + 8 + 8.
        QTest::newRow("the earliest peak only")
            << QList<HourPoint> { { 9, 4, 0 }, { 10, 8, 0 }, { 14, 8, 0 } } << "" << QList<qreal> { 60, 120, 120 }
            << QStringList { "10" } << "busiest 10a \u00b7 20 captures";
        // 1 of 1000 would be 0.12 high and is raised to 2 so it can be seen; a true 0 is not
        // raised.
        QTest::newRow("a sliver stays visible, nothing stays flat")
            << QList<HourPoint> { { 0, 1, 0 }, { 15, 1000, 0 }, { 16, 0, 0 } } << "" << QList<qreal> { 2, 120, 0 }
            << QStringList { "15" } << "busiest 3p \u00b7 1001 captures";
    }
    void timeOfDay()
    {
        QFETCH(QList<HourPoint>, hours);
        QFETCH(QString, message);
        QFETCH(QList<qreal>, heights);
        QFETCH(QStringList, marked);
        QFETCH(QString, caption);
        const TimeOfDayChartModel chart = TimeOfDayChartModel::make(hours);
        QCOMPARE(chart.emptyMessage, message);
        QCOMPARE(chart.hasChart(), message.isEmpty());
        // The fetched variable hides the helper of the same name, hence the qualified call.
        QCOMPARE(StatsChartsTests::heights(chart.bars), heights);
        QCOMPARE(highlighted(chart.bars), marked);
        for (const StatsBar& bar : chart.bars)
            QCOMPARE(bar.opacity, bar.highlighted ? 1.0 : 0.28);
        QCOMPARE(chart.caption, caption);
    }

    void pace_data()
    {
        QTest::addColumn<QList<DayPoint>>("days");
        QTest::addColumn<bool>("hasDailyData");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QList<qreal>>("heights");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<QString>("summary");
        // The flag wins over the series: a day with a valid pace is ignored when daily data is
        // said to be absent.
        QTest::newRow("no daily data, days or not")
            << QList<DayPoint> { day(1, 300, 120) } << false << "Daily pace isn't available yet." << QList<qreal> {}
            << QStringList {} << "";
        // A pace needs both words and seconds. The first day lacks words and the second lacks
        // seconds, so neither counts, and no division by zero seconds takes place.
        QTest::newRow("no day with words and seconds")
            << QList<DayPoint> { day(1, 0, 60), day(2, 30, 0) } << true
            << "No speaking pace yet \u2014 dictate once to see your WPM." << QList<qreal> {} << QStringList {} << "";
        QTest::newRow("no days") << QList<DayPoint> {} << true
                                 << "No speaking pace yet \u2014 dictate once to see your WPM." << QList<qreal> {}
                                 << QStringList {} << "";
        // 300 words in 120 s is 150 wpm and 75 in 60 s is 75, hence heights 120 and 60. The
        // average is total words over total time, 375 in 180 s = 125, not the mean of the two
        // paces. The mark goes to the newest day, not to the peak.
        QTest::newRow("150 wpm is the peak")
            << QList<DayPoint> { day(1, 300, 120), day(2, 75, 60) } << true << "" << QList<qreal> { 120, 60 }
            << QStringList { "2024-03-02" } << "avg 125 wpm \u00b7 peak 150 wpm";
        // The mark falls back to the newest day that has a pace. The third day's 30 s still count
        // in the average: 150 words in 150 s is 60 wpm, where leaving them out would give 75.
        QTest::newRow("the newest day without pace keeps an empty slot")
            << QList<DayPoint> { day(1, 100, 60), day(2, 50, 60), day(3, 0, 30) } << true << ""
            << QList<qreal> { 120, 60, 0 } << QStringList { "2024-03-02" } << "avg 60 wpm \u00b7 peak 100 wpm";
        // 0.1 wpm against a peak of 1000 would be 0.012 high and is raised to 2. The average is
        // 1001 words in 660 s, which is 91.
        QTest::newRow("a slow day still shows")
            << QList<DayPoint> { day(1, 1, 600), day(2, 1000, 60) } << true << "" << QList<qreal> { 2, 120 }
            << QStringList { "2024-03-02" } << "avg 91 wpm \u00b7 peak 1000 wpm";
    }
    void pace()
    {
        QFETCH(QList<DayPoint>, days);
        QFETCH(bool, hasDailyData);
        QFETCH(QString, message);
        QFETCH(QList<qreal>, heights);
        QFETCH(QStringList, marked);
        QFETCH(QString, summary);
        const WPMChartModel chart = WPMChartModel::make(days, hasDailyData);
        QCOMPARE(chart.emptyMessage, message);
        QCOMPARE(StatsChartsTests::heights(chart.bars), heights);
        QCOMPARE(highlighted(chart.bars), marked);
        QCOMPARE(chart.summary, summary);
    }

    // Older days fainter: 0.2 for the first towards 0.55, the marked one whole.
    void paceOpacitiesAndAxis()
    {
        // The third day has the highest pace but the fourth is marked, so the opacities also show
        // that the mark follows the date.
        const WPMChartModel chart
            = WPMChartModel::make({ day(5, 10, 60), day(6, 10, 60), day(7, 20, 60), day(8, 10, 60) }, true);
        QList<qreal> opacities;
        for (const StatsBar& bar : chart.bars)
            opacities.append(bar.opacity);
        // The step is 0.35 * index / count, so with four days the second gets 0.2875 and the third
        // 0.375; dividing by the count means 0.55 itself is never reached.
        QCOMPARE(opacities, (QList<qreal> { 0.2, 0.2 + 0.35 / 4, 0.2 + 0.35 / 2, 1 }));
        QCOMPARE(chart.firstDay, QStringLiteral("Mar 5"));
        QCOMPARE(chart.lastDay, QStringLiteral("Mar 8"));
        // A single day is both ends of the axis, so neither label is left empty.
        const WPMChartModel single = WPMChartModel::make({ day(9, 10, 60) }, true);
        QCOMPARE(single.firstDay, QStringLiteral("Mar 9"));
        QCOMPARE(single.lastDay, QStringLiteral("Mar 9"));
    }

    void paceSummaryWithoutSeconds()
    {
        // The average comes from the days and is left out when they hold no seconds, while the
        // peak is the argument, rounded: 142.5 becomes 143.
        QCOMPARE(WPMChartModel::summaryLine({ day(1, 40, 0) }, 142.5), QStringLiteral("peak 143 wpm"));
        QCOMPARE(
            WPMChartModel::summaryLine({ day(1, 236, 120) }, 118), QStringLiteral("avg 118 wpm \u00b7 peak 118 wpm"));
    }

    void barSpacing_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qreal>("spacing");
        // The counts sit on both sides of each step: 14 and 15 for the change from 6 to 3, 45 and
        // 46 for the change from 3 to 1.
        for (const auto& [count, spacing] :
            QList<std::pair<int, qreal>> { { 7, 6 }, { 14, 6 }, { 15, 3 }, { 30, 3 }, { 45, 3 }, { 46, 1 }, { 90, 1 } })
            QTest::addRow("%d days", count) << count << spacing;
    }
    void barSpacing()
    {
        QFETCH(int, count);
        QFETCH(qreal, spacing);
        QCOMPARE(WPMChartModel::barSpacing(count), spacing);
    }

    void appDistribution_data()
    {
        QTest::addColumn<QList<double>>("shares");
        QTest::addColumn<QStringList>("percents");
        QTest::addColumn<QList<qreal>>("opacities"); // the ink's, the first row being the accent
        QTest::newRow("a half, three tenths, a fifth")
            << QList<double> { 0.5, 0.3, 0.2 } << QStringList { "50%", "30%", "20%" } << QList<qreal> { 1, 0.57, 0.49 };
        QTest::newRow("thirds need not add up to 100")
            << QList<double> { 1.0 / 3, 1.0 / 3, 1.0 / 3 } << QStringList { "33%", "33%", "33%" }
            << QList<qreal> { 1, 0.57, 0.49 };
        // Percents are rounded one by one: 12.5 becomes 13, 0.5 becomes 1 and 0.49 becomes 0.
        QTest::newRow("halves round away from zero")
            << QList<double> { 0.125, 0.005, 0.0049 } << QStringList { "13%", "1%", "0%" }
            << QList<qreal> { 1, 0.57, 0.49 };
        // After the accent row the ink starts at 0.57 and loses 0.08 a row down to 0.17; the next
        // step would be 0.09, so the floor of 0.15 holds from there on.
        QList<double> ten(10, 0.1);
        QTest::newRow("ten applications") << ten << QStringList(10, "10%")
                                          << QList<qreal> { 1, 0.57, 0.49, 0.41, 0.33, 0.25, 0.17, 0.15, 0.15, 0.15 };
    }
    void appDistribution()
    {
        QFETCH(QList<double>, shares);
        QFETCH(QStringList, percents);
        QFETCH(QList<qreal>, opacities);
        QList<AppRow> rows;
        // The counts rise as 10, 20, 30 whatever the shares are, so a model that recomputed shares
        // from counts or sorted the rows by count would fail.
        for (qsizetype i = 0; i < shares.size(); ++i)
            rows.append(
                AppRow { QStringLiteral("app.%1").arg(i), QStringLiteral("App %1").arg(i), 10 * (i + 1), shares[i] });
        const AppDistributionModel chart = AppDistributionModel::make(rows, true);
        QVERIFY(chart.hasChart());
        QCOMPARE(chart.rows.size(), shares.size());
        for (qsizetype i = 0; i < shares.size(); ++i) {
            const AppShareRow& row = chart.rows[i];
            QCOMPARE(row.share, shares[i]);
            QCOMPARE(row.percent, percents[i]);
            QCOMPARE(row.accent, i == 0);
            // The opacities may carry floating-point error, so they are compared with a relative
            // tolerance; that works because none of the expected values is 0.
            QVERIFY2(qFuzzyCompare(row.opacity, opacities[i]), qPrintable(QString::number(row.opacity)));
            QCOMPARE(row.count, QString::number(10 * (i + 1)));
            QCOMPARE(row.name, QStringLiteral("App %1").arg(i));
        }
    }

    void appDistributionMessages()
    {
        QCOMPARE(AppDistributionModel::make({}, false).emptyMessage,
            QStringLiteral("Per-app breakdown isn't available yet."));
        QCOMPARE(AppDistributionModel::make({}, true).emptyMessage,
            QStringLiteral("No apps yet \u2014 wherever you dictate shows up here."));
    }

    void activityCard_data()
    {
        QTest::addColumn<QList<DayPoint>>("days");
        QTest::addColumn<bool>("hasDailyData");
        QTest::addColumn<bool>("legend");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("levelFour"); // the cell at level 4, -1 for none
        // A fixed date keeps the weekday, and with it the expected cell, the same on any day the
        // test runs. It must match the date that activityCard passes to make.
        const QDate today(2024, 9, 11);
        // Words and seconds stay 0, so a cell's level here can come only from the number of
        // dictations.
        const auto at = [](QDate date, qint64 n) { return DayPoint { date.toString(Qt::ISODate), date, n, 0, 0 }; };
        QTest::newRow("no daily data") << QList<DayPoint> {} << false << false << "Daily activity isn't available yet."
                                       << -1;
        // 200 days back lies outside the grid of 13 * 7 = 91 days. The legend is still shown, as
        // it depends on having daily data and not on there being activity.
        QTest::newRow("all older than the grid") << QList<DayPoint> { at(today.addDays(-200), 5) } << true << true
                                                 << "No activity in the last 13 weeks." << -1;
        QTest::newRow("all without dictation")
            << QList<DayPoint> { at(today, 0) } << true << true << "No activity in the last 13 weeks." << -1;
        // The grid runs week by week, seven cells to a week, so the last week starts at 12 * 7 =
        // 84. Today is a Wednesday and yesterday a Tuesday, the second cell of a week that starts
        // on Monday, hence 85. One dictation reaches level 4 when no other day has more.
        QTest::newRow("one dictation yesterday")
            << QList<DayPoint> { at(today.addDays(-1), 1) } << true << true << "" << 12 * 7 + 1;
    }
    void activityCard()
    {
        QFETCH(QList<DayPoint>, days);
        QFETCH(bool, hasDailyData);
        QFETCH(bool, legend);
        QFETCH(QString, message);
        QFETCH(int, levelFour);
        const ActivityHeatmapModel card = ActivityHeatmapModel::make(days, hasDailyData, QDate(2024, 9, 11));
        QCOMPARE(card.showsLegend, legend);
        QCOMPARE(card.emptyMessage, message);
        if (levelFour >= 0) {
            // Comparing the whole grid also proves that the other 90 cells stay at level 0.
            QList<int> expected(91, 0);
            expected[levelFour] = 4;
            QCOMPARE(card.levels, expected);
        }
    }

    void lifetimeFill_data()
    {
        QTest::addColumn<qint64>("words");
        QTest::addColumn<qreal>("barWidth");
        QTest::addColumn<qreal>("fill");
        // 4 % of 200 is 8, which the minimum lifts to 10; on the bar of 1000 below, the 4 % gives
        // 40 and the minimum plays no part.
        QTest::newRow("0 words: 4 %, at least 10 pt") << qint64(0) << qreal(200) << qreal(10);
        QTest::newRow("0 words on a wide bar") << qint64(0) << qreal(1000) << qreal(40);
        // The bar is full at 100,000 words, so 1,000 would fill 1 %, or 2 of 200, and the minimum
        // of 10 applies. Above 100,000 the fill stays at the bar's width.
        QTest::newRow("1,000 words") << qint64(1000) << qreal(200) << qreal(10);
        QTest::newRow("50,000 words") << qint64(50000) << qreal(200) << qreal(100);
        QTest::newRow("100,000 words") << qint64(100000) << qreal(200) << qreal(200);
        QTest::newRow("250,000 words") << qint64(250000) << qreal(200) << qreal(200);
        // A negative count is treated like 0, giving 4 % of 500 = 20 rather than a negative width.
        QTest::newRow("negative words") << qint64(-5) << qreal(500) << qreal(20);
    }
    void lifetimeFill()
    {
        QFETCH(qint64, words);
        QFETCH(qreal, barWidth);
        QFETCH(qreal, fill);
        QCOMPARE(StatsHeroContent::lifetime(words, 0).fillWidth(barWidth), fill);
    }

    void heroTexts()
    {
        const StatsHeroContent lifetime = StatsHeroContent::lifetime(1234567, 1234);
        QCOMPARE(lifetime.wordsText(), QStringLiteral("1,234,567"));
        // Captures are neither grouped by thousands nor given a singular form, unlike the words,
        // which are grouped.
        QCOMPARE(lifetime.capturesText(), QStringLiteral("1234 captures"));
        QCOMPARE(StatsHeroContent::lifetime(0, 1).capturesText(), QStringLiteral("1 captures"));
        const StatsHeroContent trend = StatsHeroContent::trend({ 0, 120, 30 }, 50);
        QCOMPARE(trend.averageText(), QStringLiteral("50"));
        QVERIFY(trend.isTrend() && !trend.isLifetime() && !trend.isEmpty());
        // Equality covers both the series and the average, so a change in either one makes the
        // content differ.
        QVERIFY(trend != StatsHeroContent::trend({ 0, 120, 31 }, 50));
        QVERIFY(trend != StatsHeroContent::trend({ 0, 120, 30 }, 51));
        QCOMPARE(StatsHeroContent::empty(QStringLiteral("No usage data yet.")).message,
            QStringLiteral("No usage data yet."));
    }
};

QUORVIK_TEST_MAIN(tst_StatsCharts)

} // namespace StatsChartsTests

#include "tst_StatsCharts.moc"

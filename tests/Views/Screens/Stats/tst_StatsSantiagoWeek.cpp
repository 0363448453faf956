/*
 * Feeds seven days of usage around a skipped midnight into the content builder. The zone is
 * verified first, then one set of statistics is built and its day series, average, pace and
 * heatmap are compared with values worked out by hand. The 8th carries figures unlike its
 * neighbours', so losing or doubling it would shift the results.
 */
#include "Views/Screens/Stats/StatsScreenContent.h"

#include "support/TestEntry.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>

namespace StatsSantiagoWeekTests {

using namespace quorvik;

// Runs with TZ=America/Santiago (CTest sets it): 2024-09-08 began at 01:00 there, its
// midnight skipped. That day still counts, and counts once.
class tst_StatsSantiagoWeek : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void theDayWithoutMidnightCounts()
    {
        // These two checks guard the premise: in a zone where this midnight exists, the rest could
        // pass without testing the gap.
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("America/Santiago"));
        QCOMPARE(QDate(2024, 9, 8).startOfDay().time(), QTime(1, 0));

        UsageStats stats;
        stats.allTime = UsagePeriod { 10, 130, 420, 0 };
        QList<UsageDay> daily;
        const QList<qint64> words { 10, 10, 10, 70, 10, 10, 10 };
        for (int i = 0; i < 7; ++i) {
            const QDate date(2024, 9, 5 + i);
            daily.append(UsageDay { date.toString(Qt::ISODate), date.day() == 8 ? 4 : 1, words[i], 60 });
        }
        stats.daily = daily;
        const std::optional<UsageStats> held = stats;
        const StatsSeries::NameLookup noNames;
        const StatsScreenContent week = StatsScreenContent::make({ held, StatsScreenContent::daysOf(held), false,
            StatsScreenContent::Period::d7, QDate(2024, 9, 11), noNames });

        QCOMPARE(StatsSeries::days(stats.daily).size(), 7);
        // 130 words over 7 days is 18.57, rounded to 19; without the 8th it would be 60 / 6 = 10.
        QCOMPARE(week.hero.averageText(), QStringLiteral("19"));
        QCOMPARE(week.heroSubLine, QStringLiteral("min 10 \u00b7 peak 70"));
        QCOMPARE(week.pace.summary, QStringLiteral("avg 19 wpm \u00b7 peak 70 wpm"));
        // The 8th is the Sunday before this week (column 11, row 6).
        QList<int> levels(91, 0);
        // Each column is a week starting on Monday, so index 80 is Thursday the 5th and index 86,
        // in column 12, is Wednesday the 11th.
        for (int i = 0; i < 7; ++i)
            levels[11 * 7 + 3 + i] = 1;
        levels[11 * 7 + 6] = 4;
        QCOMPARE(week.heatmap.levels, levels);
    }
};

QUORVIK_TEST_MAIN(tst_StatsSantiagoWeek)

} // namespace StatsSantiagoWeekTests

#include "tst_StatsSantiagoWeek.moc"

/*
 * Checks how statistics, a period, a loading flag and a date become the screen's texts and series,
 * with no service or window involved. Helpers build the statistics and hand them to the content
 * builder with a fixed date, so the results don't depend on the clock. Data tables cover
 * placeholder texts, daily trends and durations, while other cases compare two periods or leave
 * the breakdown lists out. An absent list and an empty one are told apart, since they lead to
 * different messages.
 */
#include "Views/Screens/Stats/StatsFigures.h"
#include "Views/Screens/Stats/StatsScreenContent.h"

#include "support/TestEntry.h"

#include <QLocale>
#include <QTest>

namespace StatsScreenContentTests {

using namespace quorvik;
using Period = StatsScreenContent::Period;

namespace {

const StatsSeries::NameLookup noNames = [](const QString&) { return std::nullopt; };
const QDate today(2024, 3, 20);

StatsScreenContent content(const std::optional<UsageStats>& stats, Period period, bool loading = false)
{
    // The days are derived from the same statistics that are passed beside them, so the two inputs
    // cannot disagree.
    return StatsScreenContent::make({ stats, StatsScreenContent::daysOf(stats), loading, period, today, noNames });
}

UsagePeriod figures(qint64 transcriptions, qint64 words, qint64 seconds)
{
    return UsagePeriod { transcriptions, words, seconds, 0 };
}

// Statistics with the daily word counts given, a day each from 2024-03-01, and all-time totals.
UsageStats withDaily(const QList<qint64>& words)
{
    // Each day gets one capture and 60 seconds, so a day's word count is also its words per
    // minute. The periods, hourly and per-application lists stay unset; tests that need them add
    // them afterwards.
    UsageStats stats;
    stats.allTime = figures(1234, 56789, 7322);
    QList<UsageDay> daily;
    for (qsizetype i = 0; i < words.size(); ++i)
        daily.append(UsageDay { QDate(2024, 3, 1).addDays(i).toString(Qt::ISODate), 1, words[i], 60 });
    stats.daily = daily;
    return stats;
}

} // namespace

class tst_StatsScreenContent : public QObject {
    Q_OBJECT
private slots:
    // Fixes the grouping separator, so that 1234 reads "1,234" whatever the locale of the machine
    // running the tests.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void periodsAndTheirIDs()
    {
        QStringList ids;
        QStringList labels;
        for (const Period period : StatsScreenContent::periods()) {
            ids.append(StatsScreenContent::periodID(period));
            labels.append(StatsScreenContent::label(period));
            // Round trip: the ID just produced must lead back to the same period.
            QCOMPARE(StatsScreenContent::periodFromID(ids.last()), period);
        }
        QCOMPARE(ids, (QStringList { "7d", "30d", "90d", "all" }));
        QCOMPARE(labels, (QStringList { "7 days", "30 days", "90 days", "All time" }));
        QCOMPARE(StatsScreenContent::dayCount(Period::d30), 30);
        QCOMPARE(StatsScreenContent::dayCount(Period::allTime), std::nullopt);
        // IDs match exactly: a different case, a trailing space, an empty string and an unknown
        // length each give no period rather than a default.
        for (const char* other : { "7D", "all ", "", "365d" })
            QCOMPARE(StatsScreenContent::periodFromID(QString::fromLatin1(other)), std::nullopt);
    }

    // What the screen reads while nothing has arrived, and once the statistics carry little.
    void placeholders_data()
    {
        QTest::addColumn<std::optional<UsageStats>>("stats");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<Period>("period");
        QTest::addColumn<QStringList>("texts"); // meta, hero title, sub line, message, words, captures, time, caption
        UsageStats zero;
        // Has daily words but no periods block, so the hero can draw a trend while the three
        // figures for 7 days remain dashes.
        UsageStats noPeriods = withDaily({ 5, 0, 7 });
        QTest::newRow("loading before any statistics")
            << std::optional<UsageStats>() << true << Period::allTime
            << QStringList { "loading\u2026", "Lifetime words", "\u2014", "Loading your usage\u2026", "\u2014",
                   "\u2014", "\u2014", "last 90 days" };
        // Statistics are missing as in the row above, but nothing is loading, so the message says
        // there is no data instead of promising some. The caption falls back to 90 days in both
        // rows.
        QTest::newRow("nothing fetched, 7 days")
            << std::optional<UsageStats>() << false << Period::d7
            << QStringList { "no data yet", "Words per day", "\u2014", "No usage data yet.", "\u2014", "\u2014",
                   "\u2014", "last 90 days" };
        // Zero totals that did arrive are printed as "0" and "0s"; the dash is kept for figures
        // that are absent.
        QTest::newRow("no capture yet") << std::optional(zero) << false << Period::allTime
                                        << QStringList { "0 captures all time", "Lifetime words", "\u2014",
                                               "No dictation yet \u2014 your first capture lands here.", "0", "0", "0s",
                                               "last 90 days" };
        QTest::newRow("no periods block, 7 days")
            << std::optional(noPeriods) << false << Period::d7
            << QStringList { "1,234 captures all time", "Words per day", "min 0 \u00b7 peak 7", "", "\u2014", "\u2014",
                   "\u2014", "last 90 days" };
        // The same statistics as the row above, read for 30 days: the trend needs the daily list,
        // and without one the message speaks of a missing breakdown, not of a lack of dictation.
        QTest::newRow("no daily list, 30 days")
            << std::optional(zero) << false << Period::d30
            << QStringList { "0 captures all time", "Words per day", "\u2014", "Daily breakdown isn't available yet.",
                   "\u2014", "\u2014", "\u2014", "last 90 days" };
        UsageStats emptyDaily = zero;
        // Present but empty, unlike the unset list in the previous row, which turns the message
        // into "No dictation in the last 7 days."
        emptyDaily.daily = QList<UsageDay> {};
        // The caption follows this number and not the chosen period: the row picks 7 days and
        // still expects "last 30 days".
        emptyDaily.days = 30;
        QTest::newRow("an empty daily list, 7 days")
            << std::optional(emptyDaily) << false << Period::d7
            << QStringList { "0 captures all time", "Words per day", "\u2014", "No dictation in the last 7 days.",
                   "\u2014", "\u2014", "\u2014", "last 30 days" };
        UsageStats idle = withDaily({ 0, 0, 0 });
        // Captures and seconds differ in each period, so taking the wrong one shows: 90 days must
        // read 5 and "1h 0m", where 30 days would read 4 and "1m". With captures but no words, the
        // hero still counts as empty.
        idle.periods = UsagePeriods { figures(3, 0, 59), figures(4, 0, 60), figures(5, 0, 3600) };
        QTest::newRow("no words in 90 days")
            << std::optional(idle) << false << Period::d90
            << QStringList { "1,234 captures all time", "Words per day", "\u2014", "No dictation in the last 90 days.",
                   "0", "5", "1h 0m", "last 90 days" };
        // Loading is true here, yet no loading text is expected, because statistics already held
        // stay on show during a refresh. The sub line prints 1234 without a separator, while the
        // meta line and the figure group it.
        QTest::newRow("lifetime") << std::optional(idle) << true << Period::allTime
                                  << QStringList { "1,234 captures all time", "Lifetime words", "captures: 1234", "",
                                         "56,789", "1,234", "2h 2m", "last 90 days" };
    }
    void placeholders()
    {
        QFETCH(std::optional<UsageStats>, stats);
        QFETCH(bool, loading);
        QFETCH(Period, period);
        QFETCH(QStringList, texts);
        const StatsScreenContent c = content(stats, period, loading);
        QCOMPARE(c.metaLines, (QStringList { "period: " + StatsScreenContent::label(period), texts[0] }));
        QCOMPARE(c.heroTitle, texts[1]);
        QCOMPARE(c.heroSubLine, texts[2]);
        // The hero is empty exactly when it has a message, so an empty text in the table means
        // that a chart is expected.
        QCOMPARE(c.hero.isEmpty(), !texts[3].isEmpty());
        QCOMPARE(c.hero.message, texts[3]);
        QCOMPARE((QStringList { c.totalWords, c.captures, c.time }), texts.mid(4, 3));
        QCOMPARE(c.windowCaption, texts[7]);
    }

    void trends_data()
    {
        QTest::addColumn<QList<qint64>>("daily");
        QTest::addColumn<Period>("period");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<qint64>("average");
        QTest::addColumn<QString>("subLine");
        // The average divides by the days present, not by the length of the period: 15 / 3 = 5,
        // although 7 days were asked for.
        QTest::newRow("3 points for 7 days") << QList<qint64> { 3, 4, 8 } << Period::d7 << QList<double> { 3, 4, 8 }
                                             << qint64(5) << "min 3 \u00b7 peak 8";
        QTest::newRow("1.5 rounds up") << QList<qint64> { 1, 2 } << Period::d30 << QList<double> { 1, 2 } << qint64(2)
                                       << "min 1 \u00b7 peak 2";
        // 352 / 3 is 117.33, which rounds down to 117; with the row above, both directions of
        // rounding are covered.
        QTest::newRow("0, 12 and 340") << QList<qint64> { 0, 12, 340 } << Period::d90 << QList<double> { 0, 12, 340 }
                                       << qint64(117) << "min 0 \u00b7 peak 340";
        // The three leading 100s fall outside the last seven entries. Those sum to 21, hence an
        // average of 3; over all ten days it would be 32.1 with a peak of 100.
        QList<qint64> ten { 100, 100, 100, 0, 1, 2, 3, 4, 5, 6 };
        QTest::newRow("the last 7 of 10")
            << ten << Period::d7 << QList<double> { 0, 1, 2, 3, 4, 5, 6 } << qint64(3) << "min 0 \u00b7 peak 6";
    }
    void trends()
    {
        QFETCH(QList<qint64>, daily);
        QFETCH(Period, period);
        QFETCH(QList<double>, values);
        QFETCH(qint64, average);
        QFETCH(QString, subLine);
        const StatsScreenContent c = content(withDaily(daily), period);
        QCOMPARE(c.hero, StatsHeroContent::trend(values, average));
        QCOMPARE(c.heroSubLine, subLine);
        // The hero, the list of days and the pace bars must cover the same days, one entry each.
        QCOMPARE(c.periodDays.size(), values.size());
        QCOMPARE(c.pace.bars.size(), values.size());
    }

    // Only the hero, the figures and the pace follow the period.
    void switchingPeriods()
    {
        QList<qint64> words;
        for (int i = 0; i < 40; ++i)
            words.append(i + 1);
        UsageStats stats = withDaily(words);
        // These totals deliberately differ from the daily sums: the last 30 days hold the words 11
        // to 40, 765 in all, so reading "300" proves that the figure comes from the periods block.
        stats.periods = UsagePeriods { figures(7, 70, 700), figures(30, 300, 3000), figures(90, 900, 9000) };
        stats.hourly = QList<UsageHour> { { 9, 4, 0, 0 } };
        stats.byApp = QList<UsageApp> { { QStringLiteral("org.example.Switch"), 2, 0, 0 } };
        stats.days = 40;
        const StatsScreenContent all = content(stats, Period::allTime);
        const StatsScreenContent d30 = content(stats, Period::d30);
        QCOMPARE(all.heroTitle, QStringLiteral("Lifetime words"));
        QCOMPARE(d30.heroTitle, QStringLiteral("Words per day"));
        QCOMPARE((QStringList { d30.totalWords, d30.captures, d30.time }), (QStringList { "300", "30", "50m" }));
        QCOMPARE(all.pace.bars.size(), 40);
        QCOMPARE(d30.pace.bars.size(), 30);
        // The period takes the last 30 entries of the list rather than counting back from the
        // fixed date: 40 days from 1 March, less the first 10, begin on 11 March.
        QCOMPARE(d30.pace.bars.first().key, QStringLiteral("2024-03-11"));
        QCOMPARE(d30.heatmap, all.heatmap);
        QCOMPARE(d30.timeOfDay, all.timeOfDay);
        QCOMPARE(d30.apps, all.apps);
        QCOMPARE(d30.windowCaption, QStringLiteral("last 40 days"));
        // Without this the comparisons above could pass on three empty cards that are equal for
        // lack of data.
        QVERIFY(all.apps.hasChart() && all.timeOfDay.hasChart() && all.heatmap.hasChart());
    }

    void noBreakdownLists()
    {
        UsageStats stats;
        stats.allTime = figures(1, 10, 60);
        const StatsScreenContent c = content(stats, Period::allTime);
        // The lifetime hero needs only the all-time totals, so it is filled even though every
        // breakdown list is unset.
        QCOMPARE(c.hero, StatsHeroContent::lifetime(10, 1));
        QCOMPARE(c.heatmap.emptyMessage, QStringLiteral("Daily activity isn't available yet."));
        QCOMPARE(c.timeOfDay.emptyMessage, QStringLiteral("Hour-of-day breakdown isn't available yet."));
        QCOMPARE(c.pace.emptyMessage, QStringLiteral("Daily pace isn't available yet."));
        QCOMPARE(c.apps.emptyMessage, QStringLiteral("Per-app breakdown isn't available yet."));
        // Once the list exists but holds nothing, the card invites dictation instead of calling
        // the breakdown unavailable.
        stats.byApp = QList<UsageApp> {};
        QCOMPARE(content(stats, Period::allTime).apps.emptyMessage,
            QStringLiteral("No apps yet \u2014 wherever you dictate shows up here."));
    }

    void hmString_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // The values sit on both sides of each change of unit. Smaller units are cut off, not
        // rounded: 3599 is 59 min 59 s and reads "59m", and 7322 is 2 h 2 min 2 s and reads "2h
        // 2m".
        for (const auto& [seconds, text] : QList<std::pair<qint64, const char*>> {
                 { 0, "0s" }, { 59, "59s" }, { 60, "1m" }, { 3599, "59m" }, { 3600, "1h 0m" }, { 7322, "2h 2m" } })
            QTest::addRow("%lld", seconds) << seconds << QString::fromLatin1(text);
    }
    void hmString()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(StatsFigures::hmString(seconds), text);
    }
};

QUORVIK_TEST_MAIN(tst_StatsScreenContent)

} // namespace StatsScreenContentTests

#include "tst_StatsScreenContent.moc"

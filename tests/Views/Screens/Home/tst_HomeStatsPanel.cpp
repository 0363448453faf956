/*
 * Checks the texts the home screen derives from usage figures, with tables of input reports and
 * expected strings. One test covers the stats panel: total words, words per minute, a third figure
 * with its label, and the time saved, which is passed on to the usage summary's caption. The other
 * covers the summary itself: words used, the allowance worked out from the plan, and the headline,
 * suffix and caption built on them. The expected strings depend on the number format, so a fixed
 * locale is set before each run.
 */
#include "Views/Screens/Home/HomeStatsPanelModel.h"
#include "Views/Screens/Home/HomeUsageSummary.h"

#include "support/TestEntry.h"

#include <QTest>

namespace HomeStatsPanelTests {

using namespace quorvik;
using Allowance = HomeUsageSummary::Allowance;

namespace {

UsageStats report(qint64 allWords, qint64 allSeconds, qint64 monthWords, qint64 monthSeconds)
{
    UsageStats stats;
    stats.allTime.words = allWords;
    stats.allTime.seconds = allSeconds;
    stats.month.words = monthWords;
    stats.month.seconds = monthSeconds;
    return stats;
}

// The month holds 9 words while the rows pass other values as used, so a summary that took its
// count from the month instead of the plan would fail.
UsageStats withPlan(QString tier, std::optional<qint64> limit, qint64 used)
{
    UsageStats stats = report(1, 1, 9, 1);
    UsagePlan plan;
    plan.tier = std::move(tier);
    plan.wordLimit = limit;
    plan.wordsUsed = used;
    stats.plan = plan;
    return stats;
}

} // namespace

class tst_HomeStatsPanel : public QObject {
    Q_OBJECT
private slots:
    // Expected texts such as 12,345 need the comma as group separator, whatever the locale of the
    // machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void figures_data()
    {
        QTest::addColumn<std::optional<UsageStats>>("stats");
        // total words, wpm, third value, third label, usage card caption
        QTest::addColumn<QStringList>("expected");
        // Without figures there is a dash for each value, but the caption still reads Unlimited.
        QTest::newRow("no figures") << std::optional<UsageStats>()
                                    << QStringList { "—", "—", "—", "recorded", "Unlimited · time saved: —" };
        // 91 words in 120 s are 45.5 a minute, rounded up to 46; the next row gives exactly 45.
        // The saving comes from the month, not from all time: 40 words in 0 s save 1m, which fits
        // typing at 40 words a minute.
        QTest::newRow("91 words in 120 s, 40 this month in 0 s") << std::optional(
            report(91, 120, 40, 0)) << QStringList { "91", "46", "1m", "time saved", "Unlimited · time saved: 1m" };
        QTest::newRow("90 words in 120 s") << std::optional(
            report(90, 120, 40, 0)) << QStringList { "90", "45", "1m", "time saved", "Unlimited · time saved: 1m" };
        // With no words this month there is no saving to show, so the third place falls back to
        // all the time recorded: 125 s as 2m 5s. The caption keeps its dash.
        QTest::newRow("no words this month, 125 s recorded") << std::optional(
            report(300, 125, 0, 0)) << QStringList { "300", "144", "2m 5s", "recorded", "Unlimited · time saved: —" };
        // Typing 10 words at 40 a minute takes 15 s, less than the 100 s spoken; the negative
        // saving is held at 0s and still labelled as time saved.
        QTest::newRow("dictating slower than typing saves 0s") << std::optional(
            report(10, 100, 10, 100)) << QStringList { "10", "6", "0s", "time saved", "Unlimited · time saved: 0s" };
        // Zero seconds must not be divided by: the rate becomes a dash, and so does the recorded
        // time.
        QTest::newRow("no seconds: no rate") << std::optional(
            report(12345, 0, 0, 0)) << QStringList { "12,345", "—", "—", "recorded", "Unlimited · time saved: —" };
    }
    void figures()
    {
        QFETCH(std::optional<UsageStats>, stats);
        QFETCH(QStringList, expected);
        const QStringList got { HomeStatsPanelModel::totalWords(stats), HomeStatsPanelModel::wpm(stats),
            HomeStatsPanelModel::thirdValue(stats), HomeStatsPanelModel::thirdLabel(stats),
            HomeUsageSummary(stats).caption(HomeStatsPanelModel::timeSaved(stats)) };
        QCOMPARE(got, expected);
    }

    void summary_data()
    {
        QTest::addColumn<std::optional<UsageStats>>("stats");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<Allowance>("allowance");
        QTest::addColumn<QStringList>("texts"); // headline, suffix, caption with "1m"
        QTest::newRow("no figures") << std::optional<UsageStats>() << qint64(0) << Allowance::unlimited(false)
                                    << QStringList { "0", "words this month", "Unlimited · time saved: 1m" };
        // A report without a plan counts the month's words and sets no limit.
        QTest::newRow("no plan block") << std::optional(report(1, 1, 12345, 1)) << qint64(12345)
                                       << Allowance::unlimited(false)
                                       << QStringList { "12,345", "words this month", "Unlimited · time saved: 1m" };
        QTest::newRow("free with a limit of 500")
            << std::optional(withPlan("free", 500, 120)) << qint64(120) << Allowance::limited(500)
            << QStringList { "120", "of 500 words this month", "Free plan · time saved: 1m" };
        // A free plan that names no limit gets 2,000 words.
        QTest::newRow("free without a limit")
            << std::optional(withPlan("free", std::nullopt, 1200)) << qint64(1200) << Allowance::limited(2000)
            << QStringList { "1,200", "of 2,000 words this month", "Free plan · time saved: 1m" };
        QTest::newRow("admin") << std::optional(withPlan("admin", std::nullopt, 7)) << qint64(7)
                               << Allowance::unlimited(true)
                               << QStringList { "7", "words this month", "Admin · Unlimited · time saved: 1m" };
        // Tier names are compared with case. Admin is not admin, so it is treated as a free plan
        // with the 2,000 word limit, while paid below is unlimited.
        QTest::newRow("Admin with a capital is a limited tier")
            << std::optional(withPlan("Admin", std::nullopt, 7)) << qint64(7) << Allowance::limited(2000)
            << QStringList { "7", "of 2,000 words this month", "Free plan · time saved: 1m" };
        QTest::newRow("paid") << std::optional(withPlan("paid", std::nullopt, 3)) << qint64(3)
                              << Allowance::unlimited(false)
                              << QStringList { "3", "words this month", "Unlimited · time saved: 1m" };
    }
    void summary()
    {
        QFETCH(std::optional<UsageStats>, stats);
        QFETCH(qint64, used);
        QFETCH(Allowance, allowance);
        QFETCH(QStringList, texts);
        const HomeUsageSummary summary(stats);
        QCOMPARE(summary.used, used);
        QVERIFY(summary.allowance == allowance);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QStringList { summary.headline(), summary.suffix, summary.caption(QStringLiteral("1m")) }), texts);
    }
};

QUORVIK_TEST_MAIN(tst_HomeStatsPanel)

} // namespace HomeStatsPanelTests

#include "tst_HomeStatsPanel.moc"

/*
 * Checks the four texts of the usage card, namely title, detail, figure and caption, as worked out
 * from an optional UsageStats and a loading flag. The data-driven test reads the tier from the
 * stats once and hands it to the title and the detail, while the figure and the caption take the
 * stats themselves. Separate tests pin the local backend, the order of precedence between two word
 * counts, and the number format. Digit grouping follows the default QLocale, process-wide state
 * that init sets again before a test runs.
 */
#include "Views/Screens/Settings/UsageSummary.h"

#include "support/TestEntry.h"

#include <QTest>

namespace UsageSummaryTests {

using namespace quorvik;
namespace U = quorvik::UsageSummary;

namespace {

// Without a plan argument the stats carry no plan block, and the month's words are then the only
// figure to show.
UsageStats report(qint64 monthWords, std::optional<UsagePlan> plan = std::nullopt)
{
    UsageStats stats;
    stats.month.words = monthWords;
    stats.plan = std::move(plan);
    return stats;
}

// A null limit means the plan names none: the free tier then falls back to 2,000 words, while paid
// and admin show no limit.
UsagePlan plan(QString tier, std::optional<qint64> limit, qint64 used)
{
    UsagePlan p;
    p.tier = std::move(tier);
    p.wordLimit = limit;
    p.wordsUsed = used;
    return p;
}

} // namespace

class tst_UsageSummary : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so the German locale set by
    // followsTheLocale can't leak into a later test.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void texts_data()
    {
        QTest::addColumn<std::optional<UsageStats>>("stats");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QStringList>("expected"); // title, detail, figure, caption
        const QString free2000 = QStringLiteral("2,000 words per month, reset on the 1st (UTC).");
        QTest::newRow("no plan block, 850 words") << std::optional(
            report(850)) << false << QStringList { "Free plan", free2000, "850", "of 2,000 words this month" };
        // The month's 9 words differ from the plan's 1,200, so the row fails if the figure is
        // taken from the wrong one.
        QTest::newRow("free, 5000, 1200 used")
            << std::optional(report(9, plan("free", 5000, 1200))) << false
            << QStringList { "Free plan", "5,000 words per month, reset on the 1st (UTC).", "1,200",
                   "of 5,000 words this month" };
        QTest::newRow("paid, 12345 used")
            << std::optional(report(1, plan("paid", std::nullopt, 12345))) << false
            << QStringList { "Pro plan", "Unlimited words.", "12,345", "words this month" };
        QTest::newRow("admin") << std::optional(report(3, plan("admin", std::nullopt, 7))) << false
                               << QStringList { "Admin · Unlimited", "Admin accounts have no word limit.", "7",
                                      "words this month" };
        // Tiers match by exact case: "Paid" is not "paid", so it counts as free and, having no
        // limit, gets 2,000.
        QTest::newRow("Paid with a capital") << std::optional(report(0, plan("Paid", std::nullopt, 4))) << false
                                             << QStringList { "Free plan", free2000, "4", "of 2,000 words this month" };
        QTest::newRow("Admin with a capital")
            << std::optional(report(0, plan("Admin", std::nullopt, 4))) << false
            << QStringList { "Free plan", free2000, "4", "of 2,000 words this month" };
        // An unknown tier loses only its name; the limit of 100 that came with it is still used.
        QTest::newRow("empty tier") << std::optional(report(0, plan("", 100, 4))) << false
                                    << QStringList { "Free plan", "100 words per month, reset on the 1st (UTC).", "4",
                                           "of 100 words this month" };
        QTest::newRow("0 words used") << std::optional(report(0, plan("free", std::nullopt, 0))) << false
                                      << QStringList { "Free plan", free2000, "0", "of 2,000 words this month" };
        QTest::newRow("figures shown while refreshing") << std::optional(
            report(850)) << true << QStringList { "Free plan", free2000, "850", "of 2,000 words this month" };
        // Without stats the loading flag picks the placeholder, and the caption drops its "of
        // 2,000" although the detail keeps the default limit.
        QTest::newRow("no figures, fetching")
            << std::optional<UsageStats>() << true
            << QStringList { "Free plan", free2000, "Refreshing…", "words this month" };
        QTest::newRow("no figures, not fetching")
            << std::optional<UsageStats>() << false
            << QStringList { "Free plan", free2000, "Usage unavailable", "words this month" };
    }
    void texts()
    {
        QFETCH(std::optional<UsageStats>, stats);
        QFETCH(bool, loading);
        QFETCH(QStringList, expected);
        const U::Tier tier = U::currentTier(stats);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QStringList { U::summaryTitle(tier), U::summaryDetail(tier, U::freeLimit(stats)),
                     U::monthUsage(stats, loading), U::usageCaption(stats) }),
            expected);
    }

    // The local backend has no plan: the card says what happens there, whatever it reports.
    void theLocalBackendsCard()
    {
        const auto local = BackendDeployment::local;
        for (const U::Tier tier : { U::Tier::free, U::Tier::paid, U::Tier::admin }) {
            QCOMPARE(U::summaryTitle(tier, local), QStringLiteral("Local backend"));
            QCOMPARE(U::summaryDetail(tier, 2000, local),
                QStringLiteral("PocketSphinx transcribes on this computer: no word limit, and no copy on a server."));
        }
        // Elsewhere these stats would read "of 2,000 words this month"; the local deployment
        // overrides the plan's limit.
        QCOMPARE(U::usageCaption(report(999, plan("free", 2000, 5)), local), QStringLiteral("words this month"));
    }

    void planFigureWinsOverTheMonth()
    {
        QCOMPARE(U::monthUsage(report(999, plan("free", 2000, 5)), false), QStringLiteral("5"));
    }

    void followsTheLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(U::format(U::defaultFreeLimit), QStringLiteral("2.000"));
        QCOMPARE(U::usageCaption(report(1)), QStringLiteral("of 2.000 words this month"));
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_UsageSummary)

} // namespace UsageSummaryTests

#include "tst_UsageSummary.moc"

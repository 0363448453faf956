// Decoding the usage function's answer and the plan's reset date.
#include "Account/UsageStats.h"

#include "support/TestEntry.h"

#include <QTest>

namespace UsageStatsTests {

using namespace quorvik;

namespace {

const QByteArray period = R"({"transcriptions":3,"words":120,"seconds":60,"estimated_cost_usd":0.25})";
// The same period with the cost written as 2, without a decimal point.
const QByteArray wholeCost = R"({"transcriptions":3,"words":120,"seconds":60,"estimated_cost_usd":2})";

// Wraps the period as both month and all_time, the two blocks an answer cannot do without. Extra
// blocks follow them and start with their own comma.
QByteArray body(const QByteArray& extra = {})
{
    return R"({"month":)" + period + R"(,"all_time":)" + period + extra + "}";
}

} // namespace

class tst_UsageStats : public QObject {
    Q_OBJECT
private slots:
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("month and all_time only") << body() << true;
        // The by_app entry has no app_bundle_id and the plan only a tier and words_used, so this
        // row also shows that those blocks decode with their optional keys left out.
        QTest::newRow("every block") << body(R"(,"periods":{"d7":)" + period + R"(,"d30":)" + period + R"(,"d90":)"
            + period
            + R"(},"daily":[{"date":"2026-01-02","transcriptions":1,"words":2,"seconds":3}],)"
              R"("hourly":[{"hour":9,"transcriptions":1,"words":2,"seconds":3}],)"
              R"("by_app":[{"transcriptions":1,"words":2,"seconds":3}],"days":90,)"
              R"("plan":{"tier":"free","words_used":10})")
                                     << true;
        // For an optional block null is accepted like absence; for month, two rows down, it is an
        // error.
        QTest::newRow("null plan") << body(R"(,"plan":null)") << true;
        QTest::newRow("no all_time") << QByteArray(R"({"month":)" + period + "}") << false;
        QTest::newRow("null month") << QByteArray(R"({"month":null,"all_time":)" + period + "}") << false;
        // One incomplete element fails the whole answer; it is not dropped from the list.
        QTest::newRow("day without words")
            << body(R"(,"daily":[{"date":"2026-01-02","transcriptions":1,"seconds":3}])") << false;
        // A count of days has to be a whole number: 1.5 is refused, not rounded.
        QTest::newRow("fractional days") << body(R"(,"days":1.5)") << false;
        QTest::newRow("plan without words_used") << body(R"(,"plan":{"tier":"pro"})") << false;
        // An optional block may be absent, but when present it must have the right type.
        QTest::newRow("daily not an array") << body(R"(,"daily":{})") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
    }
    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QCOMPARE(UsageStats::decode(json).has_value(), decodes);
    }

    void fields()
    {
        // value() throws when decoding failed, so the checks below always work on a decoded
        // answer.
        const auto minimal = UsageStats::decode(body()).value();
        QCOMPARE(minimal.month, (UsagePeriod { 3, 120, 60, 0.25 }));
        QVERIFY(
            !minimal.periods && !minimal.daily && !minimal.hourly && !minimal.byApp && !minimal.days && !minimal.plan);

        // An empty array stays an empty list, distinct from the missing key above, which leaves
        // the field unset.
        const auto empty = UsageStats::decode(body(R"(,"daily":[])")).value();
        QVERIFY(empty.daily && empty.daily->isEmpty());

        // A JSON number without a fraction must still be read as a floating-point cost.
        const auto whole = UsageStats::decode(R"({"month":)" + wholeCost + R"(,"all_time":)" + period + "}").value();
        QCOMPARE(whole.month.estimatedCostUsd, 2.0);

        const auto apps = UsageStats::decode(
            body(
                R"(,"by_app":[{"transcriptions":1,"words":2,"seconds":3},{"app_bundle_id":"org.gnome.gedit","transcriptions":4,"words":5,"seconds":6}])"))
                              .value();
        // The entry without a bundle ID is kept, with that field unset, and the entries keep the
        // order of the JSON.
        QCOMPARE(apps.byApp->at(0), (UsageApp { std::nullopt, 1, 2, 3 }));
        QCOMPARE(apps.byApp->at(1).appBundleID, std::optional<QString>(QStringLiteral("org.gnome.gedit")));

        const auto plan = UsageStats::decode(body(R"(,"plan":{"tier":"free","words_used":10})")).value();
        // The two nullopt fields are the ones the JSON leaves out; tier and words_used fill the
        // first and third.
        QCOMPARE(plan.plan, (UsagePlan { QStringLiteral("free"), std::nullopt, 10, std::nullopt }));

        // Equal when decoded from the same text; one element apart, not.
        const QByteArray daily = R"(,"daily":[{"date":"2026-01-02","transcriptions":1,"words":2,"seconds":3}])";
        QCOMPARE(UsageStats::decode(body(daily)).value(), UsageStats::decode(body(daily)).value());
        // Only the day differs, 02 against 03, so equality has to look inside the list elements.
        QVERIFY(UsageStats::decode(body(daily)).value()
            != UsageStats::decode(body(R"(,"daily":[{"date":"2026-01-03","transcriptions":1,"words":2,"seconds":3}])"))
                   .value());
    }

    void resetDate_data()
    {
        // A variant lets a row say that there is no text at all, which a plain string column could
        // not tell from an empty text.
        QTest::addColumn<QVariant>("resetsAt");
        QTest::addColumn<QDateTime>("expected"); // invalid: none
        QTest::newRow("absent") << QVariant() << QDateTime();
        QTest::newRow("internet date-time")
            << QVariant("2026-02-01T00:00:00Z") << QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC);
        // 02:00 at two hours ahead of UTC is 00:00 UTC, so the expected value equals that of the
        // row above.
        QTest::newRow("with offset") << QVariant("2026-02-01T02:00:00+02:00")
                                     << QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("fractional seconds")
            << QVariant("2026-02-01T00:00:00.250Z") << QDateTime(QDate(2026, 2, 1), QTime(0, 0, 0, 250), Qt::UTC);
        // Without a zone the text does not fix a moment, so no date is given rather than one
        // guessed from the local zone.
        QTest::newRow("no zone") << QVariant("2026-02-01T00:00:00") << QDateTime();
        QTest::newRow("date only") << QVariant("2026-02-01") << QDateTime();
    }
    void resetDate()
    {
        QFETCH(QVariant, resetsAt);
        QFETCH(QDateTime, expected);
        UsagePlan plan { QStringLiteral("pro"), 1000, 1, std::nullopt };
        // For the absent row the variant is null and resetsAt keeps its nullopt.
        if (!resetsAt.isNull())
            plan.resetsAt = resetsAt.toString();
        const auto date = plan.resetDate();
        // An invalid expected date means that none should come back; the value is compared only
        // when there is one.
        QCOMPARE(date.has_value(), expected.isValid());
        if (date)
            QCOMPARE(date->toUTC(), expected);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_UsageStats)

} // namespace UsageStatsTests

#include "tst_UsageStats.moc"

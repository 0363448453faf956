/*
 * Drives the screen's model against a real usage service that talks to a local test backend, and
 * checks when it fetches, what it signals and how it follows the service. A model asks for
 * statistics when it appears and rereads them when the service publishes a new set; picking a
 * period works on what is already held. Destroying the model stands for leaving the screen, and
 * creating another over the same service stands for the next visit.
 */
#include "Account/UsageService.h"
#include "Views/Screens/Stats/StatsScreenModel.h"

#include "support/FakeTokenSource.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace StatsScreenModelTests {

using namespace quorvik;
using namespace quorvik::test;
using Period = StatsScreenModel::Period;

namespace {

const QString usagePath = QStringLiteral("/functions/v1/usage");

QByteArray answer()
{
    // The word totals for 7 days, 30 days and all time are 30, 300 and 12345, so a test can tell
    // from the text which period was read. The 90 days repeat the all-time figures and cannot be
    // told apart that way.
    return R"({"month":{"transcriptions":3,"words":40,"seconds":0,"estimated_cost_usd":0},)"
           R"("all_time":{"transcriptions":9,"words":12345,"seconds":7200,"estimated_cost_usd":0},)"
           R"("periods":{"d7":{"transcriptions":2,"words":30,"seconds":60,"estimated_cost_usd":0},)"
           R"("d30":{"transcriptions":5,"words":300,"seconds":600,"estimated_cost_usd":0},)"
           R"("d90":{"transcriptions":9,"words":12345,"seconds":7200,"estimated_cost_usd":0}},)"
           R"("daily":[{"date":"2024-03-01","transcriptions":2,"words":30,"seconds":60}],"days":90})";
}

// The usage service over the loopback test backend, signed in.
struct Usage {
    TestBackend backend;
    BackendHTTP http;
    FakeTokenSource tokens;
    // Built from the backend's address, the tokens and the HTTP object, so it must be declared
    // after them; members are then destroyed in reverse order, the service first.
    UsageService service { backend.url(usagePath), tokens, http, std::chrono::milliseconds(0) };

    std::unique_ptr<StatsScreenModel> screen()
    {
        StatsScreenModel::Services services;
        // The model gets a plain pointer to the service, so it must not outlive this struct. The
        // tests declare the screen after it, which destroys the screen first.
        services.usage = &service;
        // A fixed date, one day after the single day in the answer.
        services.today = [] { return QDate(2024, 3, 2); };
        return std::make_unique<StatsScreenModel>(services);
    }
    qsizetype requests() const { return backend.requests("GET", usagePath).size(); }
};

} // namespace

class tst_StatsScreenModel : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // One request per showing; picking periods fetches nothing and changes what follows them.
    void oneRequestPerShowing()
    {
        Usage usage;
        usage.backend.route("GET", usagePath, ScriptedReply::json(200, answer()));
        auto screen = usage.screen();
        QCOMPARE(screen->period(), Period::allTime);
        QCOMPARE(screen->metaLines(), (QStringList { "period: All time", "no data yet" }));
        screen->appear();
        // The second call belongs to the same showing and must not send another request; the count
        // near the end of this part confirms it.
        screen->appear();
        QTRY_VERIFY(usage.service.stats().has_value());
        QTRY_VERIFY(!usage.service.isLoading());
        QCOMPARE(screen->metaLines(), (QStringList { "period: All time", "9 captures all time" }));
        QCOMPARE(screen->hero(), StatsHeroContent::lifetime(12345, 9));
        // The spies start only after the statistics have arrived, so they count what period
        // changes cause and not the first publication.
        QSignalSpy changed(screen.get(), &StatsScreenModel::periodChanged);
        QSignalSpy heatmap(screen.get(), &StatsScreenModel::heatmapChanged);
        QSignalSpy apps(screen.get(), &StatsScreenModel::appsChanged);
        screen->selectPeriod(Period::d30);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(screen->heroTitle(), QStringLiteral("Words per day"));
        QCOMPARE(screen->totalWords(), QStringLiteral("300"));
        screen->selectPeriod(Period::d7);
        QCOMPARE(screen->time(), QStringLiteral("1m"));
        // Picking the period already chosen signals nothing: three picks after the spies began,
        // but only two changes.
        screen->selectPeriod(Period::d7);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(heatmap.size(), 0);
        QCOMPARE(apps.size(), 0);
        QCOMPARE(usage.requests(), 1);

        // The screen built anew for the next visit starts at all time and asks again.
        screen = usage.screen();
        // The choice of 7 days was held by the old model and went with it, while the service lives
        // on.
        QCOMPARE(screen->period(), Period::allTime);
        screen->appear();
        QTRY_COMPARE(usage.requests(), 2);
        QTRY_VERIFY(!usage.service.isLoading());
    }

    // The days of each new set of statistics reach what the periods show: the fetched
    // day, then the two days that replace it, then none once the statistics are gone.
    void newStatisticsBringTheirDays()
    {
        Usage usage;
        usage.backend.route("GET", usagePath, ScriptedReply::json(200, answer()));
        auto screen = usage.screen();
        // Chosen before any statistics exist, to show that the choice is kept and applied once
        // they arrive.
        screen->selectPeriod(Period::d7);
        QVERIFY(screen->pace().bars.isEmpty());
        screen->appear();
        QTRY_VERIFY(usage.service.stats().has_value());
        // Read without waiting: the model is expected to be up to date as soon as the service
        // holds the new statistics.
        QCOMPARE(screen->hero().values, (QList<double> { 30 }));
        QCOMPARE(screen->pace().bars.size(), 1);

        // A copy with only the daily list changed, so the hero and the pace can differ from before
        // only through their days.
        UsageStats replaced = *usage.service.stats();
        replaced.daily = QList<UsageDay> { { QStringLiteral("2024-03-01"), 1, 40, 60 },
            { QStringLiteral("2024-03-02"), 2, 80, 60 } };
        usage.service.replaceStats(replaced);
        QCOMPARE(screen->hero().values, (QList<double> { 40, 80 }));
        QCOMPARE(screen->pace().bars.size(), 2);

        usage.service.replaceStats(std::nullopt);
        QVERIFY(screen->pace().bars.isEmpty());
        // Losing the statistics must clear the trend as well, not leave the last known days on
        // show.
        QCOMPARE(screen->hero().kind, StatsHeroContent::Kind::empty);
    }

    // Leaving while the answer is held ends that request: nothing is published, and
    // the service is no longer loading.
    void leavingDropsTheRequest()
    {
        Usage usage;
        usage.backend.route("GET", usagePath, ScriptedReply::held());
        auto screen = usage.screen();
        screen->appear();
        // Waits until the backend really holds the request; leaving earlier might end it before it
        // was sent and prove nothing.
        QTRY_COMPARE(usage.backend.heldCount(), 1);
        QVERIFY(usage.service.isLoading());
        QCOMPARE(screen->metaLines().last(), QStringLiteral("loading\u2026"));
        // Destroying the model is the act of leaving; no other call cancels the request.
        screen.reset();
        QTRY_VERIFY(!usage.service.isLoading());
        QTRY_COMPARE(usage.backend.heldCount(), 0);
        // Returns false because no held request is left to answer, so a late reply cannot reach
        // the service.
        QVERIFY(!usage.backend.answerHeld(ScriptedReply::json(200, answer())));
        QVERIFY(!usage.service.stats().has_value());
    }

    void periodOptions()
    {
        Usage usage;
        auto screen = usage.screen();
        QStringList labels;
        QList<int> values;
        for (const QVariant& option : screen->periodOptions()) {
            labels.append(option.toMap().value(QStringLiteral("label")).toString());
            values.append(option.toMap().value(QStringLiteral("value")).toInt());
        }
        QCOMPARE(labels, (QStringList { "7 days", "30 days", "90 days", "All time" }));
        // Each option carries the enum's integer value next to its label, and both lists must keep
        // the same order, or a label would select another period.
        QCOMPARE(values, (QList<int> { int(Period::d7), int(Period::d30), int(Period::d90), int(Period::allTime) }));
    }
};

QUORVIK_TEST_MAIN(tst_StatsScreenModel)

} // namespace StatsScreenModelTests

#include "tst_StatsScreenModel.moc"

/*
 * Draws the stats screen in a QML window from hand-built usage figures and checks what arrives
 * there. The single test puts the figures into the usage service, sets a model with a fixed today
 * over it and loads the screen with that model as a property. It then looks at item properties,
 * bar geometry and the pixels of a grabbed frame, and last switches the period to see the hero
 * follow. Service and model are locals declared before the sheet, so they outlive the items bound
 * to them. The theme behind the tokens belongs to the fixture and is registered before the test
 * runs.
 */
#include "Account/UsageService.h"
#include "Config/UserDefaults.h"
#include "Shell/ThemeService.h"
#include "Views/Screens/Stats/StatsBarsItem.h"
#include "Views/Screens/Stats/StatsScreenModel.h"
#include "Views/Theme/AppFonts.h"
#include "Views/Theme/Tokens.h"

#include "support/FakeTokenSource.h"
#include "support/QmlSheet.h"
#include "support/QuorvikPluginImport.h"
#include "support/TestEntry.h"

#include <QImage>
#include <QLocale>
#include <QTest>

#include <memory>

namespace StatsScreenViewTests {

using namespace quorvik;
using namespace quorvik::test;

// The screen drawn from a model: the numbers of the chart models reach the items.
class tst_StatsScreenView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The expected "50,000" needs US grouping; under the machine's own locale it could read
        // "50.000".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        AppFonts::registerBundled();
        Tokens::setThemeService(&m_theme);
    }
    // The tokens hold a plain pointer to m_theme, so it is taken back before the fixture destroys
    // that member.
    void cleanupTestCase() { Tokens::setThemeService(nullptr); }

    void chartsDrawTheModelsFigures()
    {
        FakeTokenSource tokens(std::nullopt);
        BackendHTTP http;
        // The figures come from replaceStats() below, so the test needs no answer from this
        // address.
        UsageService usage(QUrl(QStringLiteral("http://127.0.0.1:9/usage")), tokens, http);
        UsageStats stats;
        stats.allTime = UsagePeriod { 12, 50000, 600, 0 };
        // 4 + 8 + 8 gives the 20 captures of the caption. Hours 10 and 14 tie at 8 to show which
        // of two equals is called busiest.
        stats.hourly = QList<UsageHour> { { 9, 4, 0, 0 }, { 10, 8, 0, 0 }, { 14, 8, 0, 0 } };
        QList<UsageDay> daily;
        // Ten days from 1 to 10 March, with 30 to 111 words in 60 seconds. Day i == 4, 5 March,
        // has no words and therefore no pace.
        for (int i = 0; i < 10; ++i)
            daily.append(
                UsageDay { QDate(2024, 3, 1 + i).toString(Qt::ISODate), 1 + i % 3, i == 4 ? 0 : 30 + 9 * i, 60 });
        stats.daily = daily;
        stats.byApp = QList<UsageApp> { { QStringLiteral("org.example.Viewed"), 3, 0, 0 }, { std::nullopt, 1, 0, 0 } };
        usage.replaceStats(stats);
        StatsScreenModel::Services services;
        services.usage = &usage;
        // Today is pinned to the last day of the list, so the result doesn't depend on the clock.
        services.today = [] { return QDate(2024, 3, 10); };
        StatsScreenModel model(services);

        QmlSheet sheet("StatsScreen { width: 1100; height: 1600 }", { { "model", QVariant::fromValue(&model) } },
            QSize(1100, 1600));
        QVERIFY2(sheet.ok(), qPrintable(sheet.errors()));
        QVERIFY(sheet.show());
        QCOMPARE(sheet.item("stats.hero.figure")->property("text").toString(), QStringLiteral("50,000"));
        QQuickItem* fill = sheet.item("stats.hero.fill");
        QVERIFY(fill);
        QCOMPARE(fill->width(), fill->parentItem()->width() / 2);
        const auto* hours = qobject_cast<StatsBarsItem*>(sheet.item("stats.timeOfDay.bars"));
        QVERIFY(hours);
        // Heights scale to the busiest hour: 8 of 8 gives 120, 4 of 8 gives 60. Of the tied hours
        // the earlier one, 10, is highlighted at full opacity.
        const QList<StatsBar> hourBars { { "9", 60, false, 0.28 }, { "10", 120, true, 1 }, { "14", 120, false, 0.28 } };
        QCOMPARE(hours->bars(), hourBars);
        QCOMPARE(sheet.item("stats.timeOfDay.caption")->property("text").toString(),
            QStringLiteral("busiest 10a \u00b7 20 captures"));
        QCOMPARE(sheet.item("stats.apps.name.org.example.Viewed")->property("text").toString(),
            QStringLiteral("org.example.Viewed"));
        // A day without a pace keeps its slot: the newest bar still ends at the chart's edge.
        QQuickItem* paceChart = sheet.item("stats.pace");
        const auto* pace = qobject_cast<StatsBarsItem*>(sheet.item("stats.pace.bars"));
        QVERIFY(paceChart && pace);
        QCOMPARE(pace->bars().size(), 10);
        QCOMPARE(pace->bars().at(4).key, QStringLiteral("2024-03-05"));
        QCOMPARE(pace->barRect(4).height(), 0.0);
        QCOMPARE(pace->bars().last().key, QStringLiteral("2024-03-10"));
        QVERIFY(pace->bars().last().highlighted);
        QCOMPARE(pace->width(), paceChart->width());
        // Index 9 is the tenth bar. Had 5 March been dropped from the list, there would be nine
        // bars and the keys would no longer match their slots.
        QCOMPARE(pace->barRect(9).right(), pace->width());

        // The bars reach the window: the busiest hour in the gradient, a quieter one in
        // the ink at its opacity, and nothing where a day has no pace.
        const QImage frame = sheet.window().grabWindow();
        // mapToScene() answers in logical units while the grabbed image is in device pixels, hence
        // the factor.
        const auto pixelAt = [&](const QQuickItem* item, QPointF at) {
            return frame.pixelColor((item->mapToScene(at) * frame.devicePixelRatio()).toPoint());
        };
        // The background colour is sampled in the empty slot of 5 March, well above the base line.
        const QColor paper = pixelAt(pace, QPointF(pace->barRect(4).center().x(), 60));
        // A bar of height 0 has its centre on its edge; one unit up must still be background, so a
        // minimum-height stub would fail here.
        QCOMPARE(pixelAt(pace, pace->barRect(4).center() - QPointF(0, 1)), paper);
        const QColor busiest = pixelAt(hours, hours->barRect(1).center());
        const QColor quieter = pixelAt(hours, hours->barRect(0).center());
        QVERIFY2(busiest != paper && quieter != paper && busiest != quieter,
            qPrintable(busiest.name() + quieter.name() + paper.name()));
        QVERIFY(busiest.blue() > busiest.red());

        model.selectPeriod(StatsScreenModel::Period::d7);
        // The title follows the period through bindings, so it is polled instead of read once.
        QTRY_COMPARE(sheet.item("stats.hero.title")->property("text").toString(), QStringLiteral("Words per day"));
        QVERIFY(sheet.item("stats.hero.trend"));
    }

private:
    // Declared before m_theme, which is built from it: members are initialised in this order and
    // destroyed in reverse.
    std::unique_ptr<UserDefaults> m_defaults = UserDefaults::makeTemporary();
    ThemeService m_theme { *m_defaults, [](ThemeService::Mode) {} };
};

QUORVIK_TEST_MAIN(tst_StatsScreenView)

} // namespace StatsScreenViewTests

#include "tst_StatsScreenView.moc"

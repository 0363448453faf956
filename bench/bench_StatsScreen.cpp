// The Stats screen over a year of days, 24 hours and 50 applications, on Qt Quick's
// software renderer:
// - the derivation of everything a redraw shows (series, charts, hero, texts), for each
//   period in turn, from the day keys read once (as each new set of statistics is);
//   goal 1 ms;
// - a period switch, 7 days to all time and back, and 7 to 30 days and back, 20 times
//   each way, each way reported on its own: from the model change to the next swapped
//   frame, as processor time (the change, the bindings it wakes and the frame; and the
//   part of it spent before the change returns) and as wall time (which adds the
//   window's wait for its next frame slot); goal 16.7 ms.
// Run inside scripts/testenv (it needs a display), pinned to one core.

#include "Account/UsageService.h"
#include "Backend/BackendHTTP.h"
#include "BenchClock.h"
#include "Config/UserDefaults.h"
#include "Shell/ThemeService.h"
#include "Views/Screens/Stats/StatsScreenModel.h"
#include "Views/Theme/AppFonts.h"
#include "Views/Theme/Tokens.h"
#include "support/FakeTokenSource.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

using namespace quorvik;
using namespace quorvik::bench;

namespace {

UsageStats yearOfUsage()
{
    UsageStats stats;
    stats.allTime = UsagePeriod { 9000, 480000, 200000, 0 };
    stats.month = UsagePeriod { 300, 14000, 5000, 0 };
    stats.periods = UsagePeriods { { 70, 3000, 1200, 0 }, { 300, 14000, 5000, 0 }, { 900, 41000, 16000, 0 } };
    QList<UsageDay> daily;
    const QDate first = QDate::currentDate().addDays(-364);
    for (int i = 0; i < 365; ++i)
        daily.append(
            UsageDay { first.addDays(i).toString(Qt::ISODate), 1 + i % 9, 40 + (i * 37) % 900, 30 + (i * 13) % 400 });
    stats.daily = daily;
    QList<UsageHour> hourly;
    for (int h = 0; h < 24; ++h)
        hourly.append(UsageHour { h, (h * 7) % 40, (h * 97) % 2000, 0 });
    stats.hourly = hourly;
    QList<UsageApp> apps;
    for (int a = 0; a < 50; ++a)
        apps.append(UsageApp { QStringLiteral("org.example.App%1").arg(a), 1 + (a * 11) % 60, 0, 0 });
    stats.byApp = apps;
    stats.days = 365;
    return stats;
}

void report(const char* what, const std::vector<double>& ms, double goal)
{
    std::printf("%-40s median %7.3f ms  worst %7.3f ms  (goal %g ms, %zu samples)\n", what, percentile(ms, 0.5),
        percentile(ms, 1.0), goal, ms.size());
}

} // namespace

int main(int argc, char* argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    AppFonts::registerBundled();
    auto defaults = UserDefaults::makeTemporary();
    ThemeService theme(*defaults, [](ThemeService::Mode) {});
    Tokens::setThemeService(&theme);

    // No token: the screen's refresh on showing asks nothing, and the statistics stay.
    test::FakeTokenSource tokens(std::nullopt);
    BackendHTTP http;
    UsageService usage(QUrl(QStringLiteral("http://127.0.0.1:9/usage")), tokens, http);
    usage.replaceStats(yearOfUsage());
    const StatsSeries::NameLookup names = [](const QString& id) -> std::optional<QString> { return id.mid(12); };

    // The day keys are read once for each new set of statistics, as the screen's model
    // does; a redraw for another period works from them.
    std::vector<double> dayReadings;
    QList<StatsSeries::DayPoint> days;
    for (int round = 0; round < 100; ++round) {
        const double cpuStart = processSeconds();
        days = StatsScreenContent::daysOf(usage.stats());
        dayReadings.push_back((processSeconds() - cpuStart) * 1000);
    }

    // Wall time, and the processor time beside it, which a loaded machine does not stretch.
    std::vector<double> derivations, derivationsCpu;
    qsizetype bars = 0;
    for (int round = 0; round < 400; ++round) {
        const auto period = StatsScreenContent::periods()[round % 4];
        QElapsedTimer timer;
        const double cpuStart = processSeconds();
        timer.start();
        const StatsScreenContent content
            = StatsScreenContent::make({ usage.stats(), days, false, period, QDate::currentDate(), names });
        derivations.push_back(double(timer.nsecsElapsed()) / 1e6);
        derivationsCpu.push_back((processSeconds() - cpuStart) * 1000);
        bars += content.pace.bars.size();
    }

    StatsScreenModel::Services services;
    services.usage = &usage;
    services.applicationName = names;
    StatsScreenModel model(services);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("statsModel"), &model);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvik\n"
                      "StatsScreen { width: 1100; height: 900; model: statsModel }\n",
        QUrl(QStringLiteral("qrc:/bench.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1100, 900);
    root->setParentItem(window.contentItem());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    runFor(500);

    // Switches back and forth between two periods, 20 times each way. For each way: the
    // processor time from the model change to its frame, the part of it the change and
    // the bindings it wakes take before the call returns, and the wall time to the frame;
    // nothing when a frame failed to come.
    using Period = StatsScreenModel::Period;
    struct Way {
        std::vector<double> cpu, change, wall;
    };
    const auto switching = [&](Period from, Period to) -> std::optional<std::pair<Way, Way>> {
        Way there, back;
        for (int round = 0; round < 20; ++round) {
            for (const Period period : { to, from }) {
                // An event loop that ends with the frame: QTest::qWaitFor sleeps 10 ms
                // between its rounds of events, which the wall time would count.
                QEventLoop frame;
                bool swapped = false;
                double cpuEnd = 0, wallEnd = 0;
                QElapsedTimer clock;
                const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &frame, [&] {
                    if (swapped)
                        return;
                    wallEnd = double(clock.nsecsElapsed()) / 1e6;
                    cpuEnd = processSeconds();
                    swapped = true;
                    frame.quit();
                });
                QTimer::singleShot(5000, &frame, &QEventLoop::quit);
                const double cpuStart = processSeconds();
                clock.start();
                model.selectPeriod(period);
                const double changed = processSeconds();
                if (!swapped)
                    frame.exec();
                QObject::disconnect(connection);
                if (!swapped)
                    return std::nullopt;
                Way& way = period == to ? there : back;
                way.cpu.push_back((cpuEnd - cpuStart) * 1000);
                way.change.push_back((changed - cpuStart) * 1000);
                way.wall.push_back(wallEnd);
                runFor(50);
            }
        }
        return std::pair { there, back };
    };
    // All time and 7 days give the hero different heights; 7 and 30 days the same.
    model.selectPeriod(Period::d7);
    runFor(200);
    const auto toAllTime = switching(Period::d7, Period::allTime);
    const auto toMonth = switching(Period::d7, Period::d30);
    if (!toAllTime || !toMonth) {
        std::fprintf(stderr, "no frame after a period switch\n");
        return 1;
    }
    Tokens::setThemeService(nullptr);
    std::printf("Stats screen over 365 days, 24 hours, 50 applications (%lld pace bars), software renderer\n",
        qlonglong(bars / 400));
    report("day keys read, once a fetch, processor", dayReadings, 1);
    report("derivation for a redraw, wall", derivations, 1);
    report("derivation for a redraw, processor", derivationsCpu, 1);
    const auto reportWay = [](const char* way, const Way& times) {
        report((std::string(way) + ", processor").c_str(), times.cpu, 16.7);
        report((std::string(way) + ", of it the change").c_str(), times.change, 16.7);
        report((std::string(way) + ", wall").c_str(), times.wall, 16.7);
    };
    reportWay("7 days -> all time", toAllTime->first);
    reportWay("all time -> 7 days", toAllTime->second);
    reportWay("7 days -> 30 days", toMonth->first);
    reportWay("30 days -> 7 days", toMonth->second);
    double switchCost = 0;
    for (const Way* way : { &toAllTime->first, &toAllTime->second, &toMonth->first, &toMonth->second })
        switchCost = std::max(switchCost, percentile(way->cpu, 0.5));
    return percentile(derivationsCpu, 0.5) < 1.0 && switchCost <= 16.7 ? 0 : 2;
}

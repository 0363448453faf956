/*
 * Checks what the sidebar shows: count pills, uptime text, version, theme button and settings
 * button. Pills, uptime text and version come from static formatters tested with plain values. The
 * rest needs a SidebarModel built from a Services struct, into which the tests put a hand-moved
 * clock and timer, or a real NavigationModel and ThemeService. Those are lent to the model, so
 * they are declared before it and outlive it.
 */
#include "Config/UserDefaults.h"
#include "Shell/ThemeService.h"
#include "Views/Main/SidebarModel.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace SidebarModelTests {

using namespace quorvik;
using namespace std::chrono_literals;
using Route = NavigationModel::Route;

class tst_SidebarModel : public QObject {
    Q_OBJECT
private slots:
    void pills_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("pill");
        QTest::newRow("logs") << Route::logs << 0 << QStringLiteral("live");
        // An empty string here means no pill: pills() turns a missing value into an empty QString
        // before comparing.
        QTest::newRow("empty history") << Route::history << 0 << QString();
        QTest::newRow("7") << Route::history << 7 << QStringLiteral("7");
        QTest::newRow("999") << Route::history << 999 << QStringLiteral("999");
        // From 1000 up the count is given in thousands, rounded to one decimal: 1234 gives 1.2k,
        // and 9999 is 9.999 thousand, which rounds up to 10.0k.
        QTest::newRow("1000") << Route::history << 1000 << QStringLiteral("1.0k");
        QTest::newRow("1234") << Route::history << 1234 << QStringLiteral("1.2k");
        QTest::newRow("9999") << Route::history << 9999 << QStringLiteral("10.0k");
        QTest::newRow("12345") << Route::history << 12345 << QStringLiteral("12.3k");
        // Home gets no pill even with a count of 12, so the route decides before the number does.
        QTest::newRow("home") << Route::home << 12 << QString();
    }

    void pills()
    {
        QFETCH(Route, route);
        QFETCH(int, count);
        QFETCH(QString, pill);
        // A locale with a decimal comma must not change the pill.
        const QByteArray previous = setlocale(LC_NUMERIC, nullptr);
        setlocale(LC_NUMERIC, "de_DE.UTF-8");
        QCOMPARE(SidebarModel::numPill(route, count).value_or(QString()), pill);
        // The locale is process-wide, so it is put back for later rows. The name was copied into a
        // QByteArray because a later setlocale call may overwrite the string it returned.
        setlocale(LC_NUMERIC, previous.constData());
    }

    void uptime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << QStringLiteral("0m");
        // Part minutes are dropped, not rounded: 59.9 seconds is still 0m, and 3599 is 59m.
        QTest::newRow("first minute") << 59.9 << QStringLiteral("0m");
        QTest::newRow("59m59s") << 3599.0 << QStringLiteral("59m");
        QTest::newRow("an hour") << 3600.0 << QStringLiteral("1h 0m");
        // 90060 is 25 × 3600 + 60. Hours run on past 24, with no unit for days.
        QTest::newRow("25h1m") << 90060.0 << QStringLiteral("25h 1m");
        QTest::newRow("negative") << -5.0 << QStringLiteral("0m");
    }

    void uptime()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(SidebarModel::formatUptime(seconds), text);
    }

    void uptimeTicksEvery30sFromTheStart()
    {
        const ContinuousInstant start {};
        ContinuousInstant now = start + 45s;
        SidebarModel::Services inputs;
        inputs.processStart = start;
        // Captured by reference, so assigning to now moves the model's clock.
        inputs.now = [&] { return now; };
        auto timer = std::make_unique<test::ManualContinuousTimer>();
        // Ownership moves into the model, so this raw pointer is the test's only way to the timer
        // and is valid only while the model lives.
        auto* tick = timer.get();
        inputs.timer = std::move(timer);
        SidebarModel model(std::move(inputs));
        QSignalSpy spy(&model, &SidebarModel::uptimeChanged);

        QCOMPARE(model.uptime(), QStringLiteral("0m"));
        QVERIFY(tick->isActive());
        // Ticks fall on multiples of 30 s from the process start, not from the model's creation:
        // at 45 s the next is at 60 s, so the first wait is 15 s.
        QCOMPARE(tick->interval, 15000ms);
        // The clock moves before the tick, because the tick reads it for both the text and the
        // next wait. 3600 s is itself a multiple of 30, so a full 30 s follows.
        now = start + 3600s;
        tick->elapse();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(model.uptime(), QStringLiteral("1h 0m"));
        QCOMPARE(tick->interval, 30000ms);
    }

    void versionThemeAndSettingsButton()
    {
        QCOMPARE(SidebarModel::shownVersion(QString()), QStringLiteral("—"));
        QCOMPARE(SidebarModel::shownVersion(QStringLiteral("1.2.0")), QStringLiteral("1.2.0"));

        auto defaults = UserDefaults::makeTemporary();
        ThemeService theme(*defaults, [](ThemeService::Mode) {});
        theme.setMode(ThemeService::Mode::dark);
        NavigationModel nav;
        SidebarModel::Services inputs;
        inputs.nav = &nav;
        inputs.theme = &theme;
        SidebarModel model(std::move(inputs));
        // The icon shows the current mode, while the tooltip names the mode a click leads to.
        QCOMPARE(model.themeIcon(), QStringLiteral("moon.fill"));
        QCOMPARE(model.themeTooltip(), QStringLiteral("Switch to Light Mode"));
        model.toggleTheme();
        QCOMPARE(defaults->value(QStringLiteral("theme.mode")).toString(), QStringLiteral("light"));
        QCOMPARE(model.themeIcon(), QStringLiteral("sun.max"));
        QCOMPARE(model.queue(), QStringLiteral("0"));

        nav.openSettings(Route::account);
        // With the popover open the button closes it and leaves the tab alone. The next click
        // opens it on general, not on the account tab used last.
        model.clickSettings();
        QVERIFY(!nav.settingsPopoverOpen());
        QCOMPARE(nav.settingsPopoverTab(), Route::account);
        model.clickSettings();
        QVERIFY(nav.settingsPopoverOpen());
        QCOMPARE(nav.settingsPopoverTab(), Route::general);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_SidebarModel)

} // namespace SidebarModelTests

#include "tst_SidebarModel.moc"

/*
 * Checks the window's navigation state: the route table, the selected route, the logs entry that
 * stays hidden until it is enabled, stepping through the workspace routes, and the settings
 * popover and sidebar flags. The table checks use static lookups. The other tests build a fresh
 * NavigationModel, drive it through its setters and read it back, with a QSignalSpy on
 * routeChanged where notification matters. The rows of adjacent_data reach adjacent one at a time.
 */
#include "Views/Window/NavigationModel.h"

#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace NavigationModelTests {

using namespace quorvik;
using Route = NavigationModel::Route;
using Direction = NavigationModel::SidebarDirection;

class tst_NavigationModel : public QObject {
    Q_OBJECT
private slots:
    void routeTable()
    {
        QCOMPARE(NavigationModel::allRoutes().size(), 14);
        // The round trip also proves the raw values distinct: if two routes shared one, the lookup
        // could return only one of them and the other would fail here.
        for (Route route : NavigationModel::allRoutes())
            QCOMPARE(NavigationModel::route(NavigationModel::rawValue(route)), route);
        QCOMPARE(NavigationModel::route(QStringLiteral("voiceEngine")), Route::voiceEngine);
        // The lookup is exact. Wrong case, an empty string or a leading space gives nullopt, not a
        // fallback route.
        QCOMPARE(NavigationModel::route(QStringLiteral("Home")), std::nullopt);
        QCOMPARE(NavigationModel::route(QString()), std::nullopt);
        QCOMPARE(NavigationModel::route(QStringLiteral(" home")), std::nullopt);
        QCOMPARE(NavigationModel::label(Route::voiceEngine), QStringLiteral("Voice Engine"));
        QCOMPARE(NavigationModel::symbol(Route::about), QStringLiteral("command"));
        QCOMPARE(NavigationModel::group(Route::account), NavigationModel::SidebarGroup::account);
        QCOMPARE(NavigationModel::group(Route::about), NavigationModel::SidebarGroup::settings);
        QCOMPARE(NavigationModel::group(Route::stats), NavigationModel::SidebarGroup::workspace);
    }

    void initialState()
    {
        NavigationModel nav;
        QCOMPARE(nav.route(), Route::home);
        QVERIFY(!nav.sidebarCollapsed());
        QVERIFY(!nav.isLogsVisible());
        QVERIFY(!nav.settingsPopoverOpen());
        QCOMPARE(nav.settingsPopoverTab(), Route::general);
        // The order matters as well as the membership, since selectAdjacentWorkspace steps through
        // these routes in sequence.
        const QList<Route> withoutLogs { Route::home, Route::ask, Route::transforms, Route::dictionary,
            Route::voiceEngine, Route::stats, Route::history };
        QCOMPARE(nav.visibleWorkspaceRoutes(), withoutLogs);
        nav.setLogsVisible(true);
        QCOMPARE(nav.visibleWorkspaceRoutes(), NavigationModel::workspaceRoutes());
        // Logs takes index 5, directly after voiceEngine at 4, and pushes stats from 5 to 6.
        QCOMPARE(nav.visibleWorkspaceRoutes().indexOf(Route::logs), 5);
    }

    void selectNotifiesEvenWhenUnchanged()
    {
        NavigationModel nav;
        QSignalSpy spy(&nav, &NavigationModel::routeChanged);
        // Home is already current, yet the signal is emitted, so a listener can't take
        // routeChanged as proof that the route differs.
        nav.select(Route::home);
        QCOMPARE(spy.size(), 1);
        // Selecting a settings route makes it the current route but leaves the popover closed;
        // openSettings is the call that opens it.
        nav.select(Route::general);
        QCOMPARE(nav.route(), Route::general);
        QVERIFY(!nav.settingsPopoverOpen());
    }

    void logsNeedsVisibility()
    {
        NavigationModel nav;
        QSignalSpy spy(&nav, &NavigationModel::routeChanged);
        // While logs is hidden the request is dropped: the route stays and no signal is sent.
        nav.select(Route::logs);
        QCOMPARE(nav.route(), Route::home);
        QCOMPARE(spy.size(), 0);
        nav.setLogsVisible(true);
        nav.select(Route::logs);
        QCOMPARE(nav.route(), Route::logs);
        // Hiding logs while it is current falls back to home, so the current route is never one
        // missing from the sidebar.
        nav.setLogsVisible(false);
        QCOMPARE(nav.route(), Route::home);

        nav.select(Route::stats);
        // Logs is already hidden here, and the fallback to home must not touch any other current
        // route.
        nav.setLogsVisible(false);
        QCOMPARE(nav.route(), Route::stats);
    }

    void adjacent_data()
    {
        QTest::addColumn<bool>("logsVisible");
        QTest::addColumn<Route>("from");
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<Route>("expected");
        QTest::newRow("next skips hidden logs") << false << Route::voiceEngine << Direction::next << Route::stats;
        QTest::newRow("next onto logs") << true << Route::voiceEngine << Direction::next << Route::logs;
        // The ends clamp instead of wrapping: next from history, the last route, stays on history.
        QTest::newRow("next at the end") << false << Route::history << Direction::next << Route::history;
        QTest::newRow("previous at the top") << false << Route::home << Direction::previous << Route::home;
        QTest::newRow("previous from history") << false << Route::history << Direction::previous << Route::stats;
        // General is not in the workspace list, so it has no neighbour in either direction.
        QTest::newRow("settings route: next") << false << Route::general << Direction::next << Route::general;
        QTest::newRow("settings route: previous") << false << Route::general << Direction::previous << Route::general;
    }

    void adjacent()
    {
        QFETCH(bool, logsVisible);
        QFETCH(Route, from);
        QFETCH(Direction, direction);
        QFETCH(Route, expected);
        NavigationModel nav;
        // Visibility decides which list the step walks, so it is set before the step: from
        // voiceEngine, next is stats with logs hidden and logs with it shown.
        nav.setLogsVisible(logsVisible);
        nav.select(from);
        // Created after select, which emits routeChanged itself, so the count below covers the
        // step alone.
        QSignalSpy spy(&nav, &NavigationModel::routeChanged);
        nav.selectAdjacentWorkspace(direction);
        QCOMPARE(nav.route(), expected);
        // At either end the current route is assigned again; a settings route stays untouched.
        QCOMPARE(spy.size(), NavigationModel::group(from) == NavigationModel::SidebarGroup::workspace ? 1 : 0);
    }

    void settingsAndSidebar()
    {
        NavigationModel nav;
        nav.openSettings(Route::general);
        // A second call while the popover is open switches its tab, and closing it afterwards
        // keeps that tab.
        nav.openSettings(Route::account);
        QVERIFY(nav.settingsPopoverOpen());
        QCOMPARE(nav.settingsPopoverTab(), Route::account);
        nav.setSettingsPopoverOpen(false);
        QCOMPARE(nav.settingsPopoverTab(), Route::account);

        nav.toggleSidebar();
        QVERIFY(nav.sidebarCollapsed());
        nav.toggleSidebar();
        QVERIFY(!nav.sidebarCollapsed());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_NavigationModel)

} // namespace NavigationModelTests

#include "tst_NavigationModel.moc"

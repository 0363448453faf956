/*
 * Holds the window's navigation state and a constant table describing each route. The static
 * lookups read that table, by enum value or by searching the raw values, and the functions taking
 * a name translate it to a Route before calling their typed counterparts. Route changes go through
 * select(), which refuses Logs while it is hidden; setLogsVisible() keeps the other half of that
 * rule by leaving Logs when it is hidden. The setters store first and signal afterwards, so
 * handlers read the new value.
 */
#include "Views/Window/NavigationModel.h"

namespace quorvik {

namespace {

using Route = NavigationModel::Route;
using Group = NavigationModel::SidebarGroup;

// What is fixed about one route; `rawValue` is also the key that route() searches for.
struct RouteRow {
    Route route;
    const char* rawValue;
    const char* label;
    const char* symbol;
    Group group;
};

// In declaration order.
constexpr RouteRow routeRows[] = {
    { Route::home, "home", "Home", "house", Group::workspace },
    { Route::ask, "ask", "Ask", "sparkles", Group::workspace },
    { Route::history, "history", "History", "clock", Group::workspace },
    { Route::transforms, "transforms", "Transforms", "wand.and.stars", Group::workspace },
    { Route::dictionary, "dictionary", "Dictionary", "character.book.closed", Group::workspace },
    { Route::voiceEngine, "voiceEngine", "Voice Engine", "waveform", Group::workspace },
    { Route::logs, "logs", "Logs", "terminal", Group::workspace },
    { Route::stats, "stats", "Stats", "chart.bar", Group::workspace },
    { Route::shortcuts, "shortcuts", "Shortcuts", "keyboard", Group::settings },
    { Route::microphone, "microphone", "Microphone", "mic", Group::settings },
    { Route::general, "general", "General", "gearshape", Group::settings },
    { Route::onboarding, "onboarding", "Onboarding", "checklist", Group::settings },
    { Route::account, "account", "Account", "person.crop.circle", Group::account },
    { Route::about, "about", "About", "command", Group::settings },
};

// The enum value is the index, so the table needs one row per route in the enum's order:
// Route::logs is 6 and reads the seventh row. A row out of place would give routes each other's
// names.
const RouteRow& row(Route route)
{
    return routeRows[static_cast<int>(route)];
}

} // namespace

NavigationModel::NavigationModel(QObject* parent)
    : QObject(parent)
{
}

QList<Route> NavigationModel::allRoutes()
{
    QList<Route> routes;
    for (const RouteRow& r : routeRows)
        routes.append(r.route);
    return routes;
}

QList<Route> NavigationModel::workspaceRoutes()
{
    // Written out by hand and not derived from the rows' group, so a new workspace route has to be
    // added here as well as to the table.
    return { Route::home, Route::ask, Route::transforms, Route::dictionary, Route::voiceEngine, Route::logs,
        Route::stats, Route::history };
}

QString NavigationModel::rawValue(Route route)
{
    return QString::fromLatin1(row(route).rawValue);
}

std::optional<Route> NavigationModel::route(const QString& rawValue)
{
    for (const RouteRow& r : routeRows)
        if (rawValue == QLatin1String(r.rawValue))
            return r.route;
    return std::nullopt;
}

QString NavigationModel::label(Route route)
{
    return QString::fromLatin1(row(route).label);
}

QString NavigationModel::symbol(Route route)
{
    return QString::fromLatin1(row(route).symbol);
}

NavigationModel::SidebarGroup NavigationModel::group(Route route)
{
    return row(route).group;
}

QList<Route> NavigationModel::visibleWorkspaceRoutes() const
{
    QList<Route> routes = workspaceRoutes();
    if (!m_logsVisible)
        routes.removeAll(Route::logs);
    return routes;
}

QStringList NavigationModel::visibleWorkspaceRouteNames() const
{
    QStringList names;
    for (Route route : visibleWorkspaceRoutes())
        names.append(rawValue(route));
    return names;
}

QString NavigationModel::labelOf(const QString& rawValue) const
{
    const auto named = route(rawValue);
    // An unknown name gives QML an empty string.
    return named ? label(*named) : QString();
}

QString NavigationModel::symbolOf(const QString& rawValue) const
{
    const auto named = route(rawValue);
    return named ? symbol(*named) : QString();
}

void NavigationModel::select(Route route)
{
    // Returns before anything is stored, so a refused selection emits no signal either.
    if (route == Route::logs && !m_logsVisible)
        return;
    m_route = route;
    emit routeChanged();
}

void NavigationModel::selectAdjacentWorkspace(SidebarDirection direction)
{
    const QList<Route> routes = visibleWorkspaceRoutes();
    const qsizetype position = routes.indexOf(m_route);
    // A route outside the sidebar's workspace list, such as Shortcuts, has no neighbours to step
    // to.
    if (position < 0)
        return;
    // With Logs hidden there are seven routes and History is at 6: next gives min(7, 6) = 6 and
    // stays there. From Home, previous gives max(-1, 0) = 0. At an end select() still runs and
    // notifies again.
    const qsizetype next = direction == SidebarDirection::next ? std::min(position + 1, routes.size() - 1)
                                                               : std::max<qsizetype>(position - 1, 0);
    select(routes[next]);
}

void NavigationModel::toggleSidebar()
{
    setSidebarCollapsed(!m_sidebarCollapsed);
}

void NavigationModel::openSettings(Route tab)
{
    // A handler of the open signal thus already finds the requested tab.
    setSettingsPopoverTab(tab);
    setSettingsPopoverOpen(true);
}

void NavigationModel::selectNamed(const QString& rawValue)
{
    if (const auto named = route(rawValue))
        select(*named);
}

void NavigationModel::openSettingsNamed(const QString& rawValue)
{
    if (const auto named = route(rawValue))
        openSettings(*named);
}

void NavigationModel::setSidebarCollapsed(bool collapsed)
{
    // An unchanged value emits nothing, unlike select(), which always notifies for a route it
    // accepts.
    if (m_sidebarCollapsed == collapsed)
        return;
    m_sidebarCollapsed = collapsed;
    emit sidebarCollapsedChanged();
}

void NavigationModel::setLogsVisible(bool visible)
{
    // Compared before the flag is overwritten; the signal waits until the new value is in place.
    const bool changed = m_logsVisible != visible;
    m_logsVisible = visible;
    if (changed)
        emit logsVisibleChanged();
    // Runs after the visibility signal, so handlers of that signal can still see Logs as the
    // current route. Home is never refused by select(), so the move always succeeds.
    if (!visible && m_route == Route::logs)
        select(Route::home);
}

void NavigationModel::setSettingsPopoverOpen(bool open)
{
    if (m_settingsPopoverOpen == open)
        return;
    m_settingsPopoverOpen = open;
    emit settingsPopoverOpenChanged();
}

// Takes any route, not just those of the settings group.
void NavigationModel::setSettingsPopoverTab(Route tab)
{
    if (m_settingsPopoverTab == tab)
        return;
    m_settingsPopoverTab = tab;
    emit settingsPopoverTabChanged();
}

} // namespace quorvik

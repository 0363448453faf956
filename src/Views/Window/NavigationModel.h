#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

// The main window's navigation state: the route it shows, the collapsed sidebar, whether
// Logs is offered, and the settings popover with its tab. One per window root; nothing
// of it is stored, so a new window starts on Home. Main thread only.
class NavigationModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    // Each enum is reached through its own name (NavigationModel.Route.account): two of
    // them have an "account", which unscoped names would make one.
    Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")
    Q_PROPERTY(Route route READ route WRITE select NOTIFY routeChanged)
    Q_PROPERTY(bool sidebarCollapsed READ sidebarCollapsed WRITE setSidebarCollapsed NOTIFY sidebarCollapsedChanged)
    Q_PROPERTY(bool isLogsVisible READ isLogsVisible WRITE setLogsVisible NOTIFY logsVisibleChanged)
    Q_PROPERTY(bool settingsPopoverOpen READ settingsPopoverOpen WRITE setSettingsPopoverOpen NOTIFY
            settingsPopoverOpenChanged)
    Q_PROPERTY(
        Route settingsPopoverTab READ settingsPopoverTab WRITE setSettingsPopoverTab NOTIFY settingsPopoverTabChanged)
    Q_PROPERTY(QString routeName READ routeName NOTIFY routeChanged)
    Q_PROPERTY(QString settingsPopoverTabName READ settingsPopoverTabName NOTIFY settingsPopoverTabChanged)
    Q_PROPERTY(QStringList visibleWorkspaceRouteNames READ visibleWorkspaceRouteNames NOTIFY logsVisibleChanged)
public:
    // The raw values (rawValue()) are a route's only outside form.
    enum class Route {
        home,
        ask,
        history,
        transforms,
        dictionary,
        voiceEngine,
        logs,
        stats,
        shortcuts,
        microphone,
        general,
        onboarding,
        account,
        about,
    };
    Q_ENUM(Route)
    enum class SidebarGroup { workspace, settings, account };
    Q_ENUM(SidebarGroup)
    enum class SidebarDirection { previous, next };
    Q_ENUM(SidebarDirection)

    explicit NavigationModel(QObject* parent = nullptr);

    static QList<Route> allRoutes();
    // The sidebar's order, which is not the declaration order: History comes last.
    static QList<Route> workspaceRoutes();
    static QString rawValue(Route route);
    // Exact and case-sensitive; nothing for any other text.
    static std::optional<Route> route(const QString& rawValue);
    static QString label(Route route);
    static QString symbol(Route route);
    static SidebarGroup group(Route route);

    Route route() const { return m_route; }
    bool sidebarCollapsed() const { return m_sidebarCollapsed; }
    bool isLogsVisible() const { return m_logsVisible; }
    bool settingsPopoverOpen() const { return m_settingsPopoverOpen; }
    Route settingsPopoverTab() const { return m_settingsPopoverTab; }
    QList<Route> visibleWorkspaceRoutes() const;

    // Makes `route` current (notifying even when it already is), except Logs while
    // Logs is hidden. Leaves the settings popover alone.
    Q_INVOKABLE void select(quorvik::NavigationModel::Route route);
    // One step up or down the visible workspace routes, clamped at both ends; nothing
    // while the current route is not among them.
    Q_INVOKABLE void selectAdjacentWorkspace(quorvik::NavigationModel::SidebarDirection direction);
    Q_INVOKABLE void toggleSidebar();
    // The tab first, then the popover opens.
    Q_INVOKABLE void openSettings(quorvik::NavigationModel::Route tab);

    void setSidebarCollapsed(bool collapsed);
    // Hiding Logs while it is shown goes back to Home.
    void setLogsVisible(bool visible);
    void setSettingsPopoverOpen(bool open);
    void setSettingsPopoverTab(Route tab);

    // QML names routes by their raw values.
    QStringList visibleWorkspaceRouteNames() const;
    Q_INVOKABLE QString labelOf(const QString& rawValue) const;
    Q_INVOKABLE QString symbolOf(const QString& rawValue) const;
    QString routeName() const { return rawValue(m_route); }
    QString settingsPopoverTabName() const { return rawValue(m_settingsPopoverTab); }
    // select() and openSettings() by a route's raw value; nothing for an unknown one.
    Q_INVOKABLE void selectNamed(const QString& rawValue);
    Q_INVOKABLE void openSettingsNamed(const QString& rawValue);

signals:
    void routeChanged();
    void sidebarCollapsedChanged();
    void logsVisibleChanged();
    void settingsPopoverOpenChanged();
    void settingsPopoverTabChanged();

private:
    Route m_route = Route::home;
    bool m_sidebarCollapsed = false;
    bool m_logsVisible = false;
    bool m_settingsPopoverOpen = false;
    Route m_settingsPopoverTab = Route::general;
};

} // namespace quorvik

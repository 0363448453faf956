/*
 * Turns the window's commands into navigation, partly by way of the notification center. Toggling
 * the sidebar and opening settings first bring the window up, then post a named request;
 * handleRequest maps such a name to calls on the navigation model. The sidebar steps go another
 * way: they are published as actions that call the model directly when run.
 */
#include "Views/Window/WindowCommands.h"

#include "Shell/QuorvikAppDelegate.h"
#include "Utilities/NotificationCenter.h"
#include "Views/Window/AppCommands.h"
#include "Views/Window/NavigationModel.h"

#include <QVariantMap>

#include <utility>

namespace quorvik {

using Route = NavigationModel::Route;

WindowCommands::WindowCommands(NavigationModel* nav, AppCommands* commands, std::function<void()> openMainWindow,
    std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_nav(nav)
    , m_commands(commands)
    , m_openMainWindow(std::move(openMainWindow))
    , m_quit(std::move(quit))
{
}

void WindowCommands::toggleSidebar()
{
    // Brings the window up first; the request follows once the current event is done.
    if (m_openMainWindow)
        m_openMainWindow();
    // The center is also the context object, so the queued call is dropped if the center is
    // destroyed first.
    NotificationCenter* center = &NotificationCenter::defaultCenter();
    QMetaObject::invokeMethod(
        center, [center] { center->post(QString::fromLatin1(toggleSidebarNotification)); }, Qt::QueuedConnection);
}

void WindowCommands::openSettings()
{
    if (m_openMainWindow)
        m_openMainWindow();
    // Posted within this call, unlike the sidebar request, which waits for the event loop.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(QuorvikAppDelegate::openMainWindowGeneral));
}

void WindowCommands::quit()
{
    if (m_quit)
        m_quit();
}

void WindowCommands::offerSidebarSteps(bool offered)
{
    if (!m_commands)
        return;
    if (!offered) {
        m_commands->withdraw(AppCommands::Slot::previousSidebar, this);
        m_commands->withdraw(AppCommands::Slot::nextSidebar, this);
        return;
    }
    // The published actions can outlast the navigation model, so they hold a guarded pointer and
    // do nothing once it is gone.
    QPointer<NavigationModel> nav(m_nav);
    const auto step = [nav](NavigationModel::SidebarDirection direction) {
        return [nav, direction] {
            if (nav)
                nav->selectAdjacentWorkspace(direction);
        };
    };
    m_commands->publish(AppCommands::Slot::previousSidebar,
        { QStringLiteral("Previous Sidebar Item"), step(NavigationModel::SidebarDirection::previous) }, this);
    m_commands->publish(AppCommands::Slot::nextSidebar,
        { QStringLiteral("Next Sidebar Item"), step(NavigationModel::SidebarDirection::next) }, this);
}

void WindowCommands::handleRequest(const QString& name, const QVariant& object, bool sidebarMayToggle)
{
    if (name == QLatin1String(QuorvikAppDelegate::openMainWindowGeneral)) {
        m_nav->openSettings(Route::general);
    } else if (name == QLatin1String(QuorvikAppDelegate::openMainWindowRoute)) {
        // The payload must be a map whose route entry is a string naming a known route; anything
        // else is dropped and the window stays where it is.
        if (object.typeId() != QMetaType::QVariantMap)
            return;
        const QVariant value = object.toMap().value(QStringLiteral("route"));
        if (value.typeId() != QMetaType::QString)
            return;
        const std::optional<Route> route = NavigationModel::route(value.toString());
        if (!route)
            return;
        // Workspace routes become the selected screen; routes of the other groups open in the
        // settings.
        if (NavigationModel::group(*route) == NavigationModel::SidebarGroup::workspace)
            m_nav->select(*route);
        else
            m_nav->openSettings(*route);
    } else if (name == QLatin1String(toggleSidebarNotification)) {
        if (sidebarMayToggle)
            m_nav->toggleSidebar();
    } else if (name == QLatin1String(QuorvikAppDelegate::openSignInNotification)) {
        m_nav->select(Route::home);
        m_nav->openSettings(Route::account);
    }
}

} // namespace quorvik

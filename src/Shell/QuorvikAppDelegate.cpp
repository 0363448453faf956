/*
 * Keeps one registered host for the whole program and sends each request for the main window
 * through openMainWindow(). A request made with no host sets a flag, which setHost() honours
 * later. Route and sign-in requests open the window first, then queue a notification for its
 * content.
 */
#include "Shell/QuorvikAppDelegate.h"

#include "Utilities/NotificationCenter.h"

#include <QMetaObject>
#include <QVariantMap>

namespace quorvik {

namespace {

MainWindowHost* s_host = nullptr;
// The main window was asked for before the host was registered.
bool s_openPending = false;

void postLater(const QString& name, const QVariant& object = {})
{
    // The name and object are captured by value, since the caller's references may be gone when
    // the event loop runs this.
    NotificationCenter* center = &NotificationCenter::defaultCenter();
    QMetaObject::invokeMethod(
        center, [center, name, object] { center->post(name, object); }, Qt::QueuedConnection);
}

} // namespace

void QuorvikAppDelegate::setHost(MainWindowHost* host)
{
    s_host = host;
    if (s_host && s_openPending) {
        // Several early requests collapse into this one opening.
        s_openPending = false;
        openMainWindow();
    }
}

MainWindowHost* QuorvikAppDelegate::host()
{
    return s_host;
}

bool QuorvikAppDelegate::applicationShouldHandleReopen(bool)
{
    openMainWindow();
    return true;
}

void QuorvikAppDelegate::openMainWindow()
{
    if (!s_host) {
        s_openPending = true;
        return;
    }
    s_host->activateApplication();
    const QString id = QString::fromLatin1(mainWindowID);
    if (!s_host->bringForward(id))
        s_host->openWindow(id);
}

void QuorvikAppDelegate::openRoute(const QString& route)
{
    openMainWindow();
    postLater(QString::fromLatin1(openMainWindowRoute), QVariantMap { { QStringLiteral("route"), route } });
}

void QuorvikAppDelegate::openSignIn()
{
    openMainWindow();
    postLater(QString::fromLatin1(openSignInNotification));
}

} // namespace quorvik

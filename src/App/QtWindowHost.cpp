#include "App/QtWindowHost.h"

#include "App/MinimalMainWindow.h"
#include "Shell/QuorvikAppDelegate.h"

#include <QGuiApplication>

namespace quorvik {

namespace {

void raise(QWindow* window)
{
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace

QtWindowHost::QtWindowHost(Factory mainWindowFactory)
    : m_factory(mainWindowFactory ? std::move(mainWindowFactory)
                                  : Factory([] { return std::make_unique<MinimalMainWindow>(); }))
{
}

QtWindowHost::~QtWindowHost() = default;

void QtWindowHost::activateApplication()
{
    // X11 has no application-wide activation: the window's own request does it.
}

bool QtWindowHost::bringForward(const QString& windowID)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == windowID && window->isVisible()) {
            raise(window);
            return true;
        }
    }
    return false;
}

void QtWindowHost::openWindow(const QString& windowID)
{
    if (windowID != QString::fromLatin1(QuorvikAppDelegate::mainWindowID))
        return;
    if (!m_main) {
        m_main = m_factory();
        m_main->setObjectName(windowID);
        ++m_created;
    }
    raise(m_main.get());
}

} // namespace quorvik

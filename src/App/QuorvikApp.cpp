#include "App/QuorvikApp.h"

#include "Logging/Logger.h"
#include "Views/Components/MenuBarIcon.h"

#include <QApplication>

namespace quorvik {

QuorvikApp::QuorvikApp(QObject* parent)
    : QObject(parent)
    , m_processStartDate(QDateTime::currentDateTimeUtc())
    , m_menu(std::make_unique<QMenu>())
    , m_tray(std::make_unique<QSystemTrayIcon>())
{
    QAction* quit = m_menu->addAction(QStringLiteral("Quit Quorvik"));
    quit->setObjectName(QStringLiteral("menu.quit"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    m_tray->setIcon(MenuBarIcon::icon());
    m_tray->setToolTip(QStringLiteral("Quorvik"));
    m_tray->setContextMenu(m_menu.get());
    m_tray->show();

    Logger(LogCategory::app).info("Quorvik started (tray available=%1)", QSystemTrayIcon::isSystemTrayAvailable());
}

QuorvikApp::~QuorvikApp() = default;

} // namespace quorvik

#include "App/LinuxPlatformRoles.h"
#include "App/LocalBackendStartup.h"
#include "App/QuorvikApp.h"
#include "BuildSettings.h"
#include "Config/UserDefaults.h"
#include "Linux/Desktop/LinuxSession.h"
#include "Linux/Desktop/ProcessLocalBackendRunner.h"
#include "Linux/Desktop/TerminationSignals.h"
#include "Linux/X11/X11KeyboardLayout.h"
#include "Logging/Logger.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Shell/SingleInstance.h"
#include "Views/Theme/AppFonts.h"

#include <QApplication>
#include <QFile>
#include <QQmlExtensionPlugin>

#include <cstdio>

#include <sys/stat.h>

// The views' QML module, linked in statically.
Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

int main(int argc, char* argv[])
{
    // Everything the program writes (history, recordings, pending captures) is the
    // user's own: new files are owner-only unless a caller asks otherwise.
    ::umask(077);

    quorvik::Logger::installQtMessageHandler();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvik"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvik"));
    QApplication::setApplicationVersion(QString::fromLatin1(quorvik::build::kVersion));
    QApplication::setQuitOnLastWindowClosed(false);
    // The installed quorvik.desktop: its name and icon stand for the program's windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvik"));
    // The bundled faces are in the font database before any view asks for them.
    quorvik::AppFonts::registerBundled();

    quorvik::Logger(quorvik::LogCategory::app)
        .info("Starting Quorvik %1 (session=%2)", QString::fromLatin1(quorvik::build::kVersion),
            quorvik::LinuxSession::sessionType());
    // Key names in shortcuts follow the X server's current keyboard layout.
    if (quorvik::LinuxSession::hasX11Display())
        quorvik::KeyboardLayout::setCurrent(std::make_shared<quorvik::X11KeyboardLayout>());
    // A second launch asks the running program to show its window, and ends.
    quorvik::SingleInstance instance;
    switch (instance.claim()) {
    case quorvik::SingleInstance::Role::secondary:
        return 0;
    case quorvik::SingleInstance::Role::occupied:
        // Two processes on one data folder would write the same databases.
        std::fprintf(stderr, "Quorvik is already running on %s and did not answer; not starting a second copy.\n",
            QFile::encodeName(instance.dataFolder()).constData());
        return 1;
    case quorvik::SingleInstance::Role::primary:
    case quorvik::SingleInstance::Role::failed:
        break;
    }

    // With no backend configured, the local backend is the program's: started (or found
    // running) before any service reads the backend's address, stopped when this ends.
    quorvik::LocalBackendStartup localBackend(std::make_unique<quorvik::ProcessLocalBackendRunner>());
    localBackend.prepare();
    // A logout's SIGTERM quits as Quit does, stopping the backend too.
    quorvik::TerminationSignals::quitOn(app);

    quorvik::UserDefaults defaults;
    quorvik::QuorvikApp quorvikApp(quorvik::makeLinuxPlatformRoles(), defaults);
    localBackend.showFailure();
    QObject::connect(&instance, &quorvik::SingleInstance::reopenRequested,
        [] { quorvik::QuorvikAppDelegate::applicationShouldHandleReopen(true); });
    return app.exec();
}

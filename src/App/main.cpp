#include "App/InstanceCommandRunner.h"
#include "App/LinuxPlatformRoles.h"
#include "App/LocalBackendStartup.h"
#include "App/QuorvikApp.h"
#include "BuildSettings.h"
#include "Config/UserDefaults.h"
#include "Linux/Desktop/DBusCommandService.h"
#include "Linux/Desktop/LinuxSession.h"
#include "Linux/Desktop/ProcessLocalBackendRunner.h"
#include "Linux/Desktop/TerminationSignals.h"
#include "Linux/X11/X11KeyboardLayout.h"
#include "Logging/Logger.h"
#include "Shell/SingleInstance.h"
#include "Views/Theme/AppFonts.h"

#include <QApplication>
#include <QFile>
#include <QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

// The views' QML module, linked in statically.
Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

int main(int argc, char* argv[])
{
    // Everything the program writes (history, recordings, pending captures) is the
    // user's own: new files are owner-only unless a caller asks otherwise.
    ::umask(077);

    quorvik::Logger::installQtMessageHandler();
    // On a Wayland session the windows stay X11 ones, through XWayland: the indicator's
    // click-through panel at a place of its own needs X11 (a Wayland client may neither
    // place its windows nor, on GNOME, float a layer above the others). Given as an
    // option, not through the environment, so that the programs we start keep their own.
    std::vector<char*> qtArguments(argv, argv + argc);
    static char platformOption[] = "-platform";
    static char xcb[] = "xcb";
    const bool platformChosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
        || std::any_of(argv, argv + argc, [](const char* a) { return std::strcmp(a, "-platform") == 0; });
    if (!platformChosen && quorvik::LinuxSession::isWayland() && qEnvironmentVariableIsSet("DISPLAY")) {
        qtArguments.insert(qtArguments.begin() + 1, { platformOption, xcb });
    }
    int qtArgc = int(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication app(qtArgc, qtArguments.data());
    QApplication::setApplicationName(QStringLiteral("quorvik"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvik"));
    QApplication::setApplicationVersion(QString::fromLatin1(quorvik::build::kVersion));
    QApplication::setQuitOnLastWindowClosed(false);
    // The installed quorvik.desktop: its name and icon stand for the program's windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvik"));
    // A command for the running program (a desktop's own shortcut runs
    // `quorvik --toggle-recording`); Qt has taken its own options out by now.
    const QStringList arguments = QApplication::arguments().mid(1);
    const std::optional<quorvik::InstanceCommand> command = quorvik::InstanceCommands::fromArguments(arguments);
    if (!command) {
        const bool help = arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
        std::fprintf(help ? stdout : stderr,
            "Usage: quorvik [option]\nWith no option, starts Quorvik or shows its "
            "window. One option asks the running Quorvik to:\n%s",
            quorvik::InstanceCommands::usage().toLocal8Bit().constData());
        return help ? 0 : 2;
    }
    // The bundled faces are in the font database before any view asks for them.
    quorvik::AppFonts::registerBundled();

    quorvik::Logger(quorvik::LogCategory::app)
        .info("Starting Quorvik %1 (session=%2)", QString::fromLatin1(quorvik::build::kVersion),
            quorvik::LinuxSession::sessionType());
    // Key names in shortcuts follow the X server's current keyboard layout.
    if (quorvik::LinuxSession::hasX11Display())
        quorvik::KeyboardLayout::setCurrent(std::make_shared<quorvik::X11KeyboardLayout>());
    // A second launch hands the running program its command (the window by default),
    // and ends.
    quorvik::SingleInstance instance;
    switch (instance.claim(std::chrono::seconds(2), *command)) {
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
    if (*command != quorvik::InstanceCommand::show)
        quorvik::Logger(quorvik::LogCategory::app)
            .info("Quorvik was not running; starting it (%1 is for the running program)",
                quorvik::InstanceCommands::option(*command));

    // With no backend configured, the local backend is the program's: started (or found
    // running) before any service reads the backend's address, stopped when this ends.
    quorvik::LocalBackendStartup localBackend(std::make_unique<quorvik::ProcessLocalBackendRunner>());
    localBackend.prepare();
    // A logout's SIGTERM quits as Quit does, stopping the backend too.
    quorvik::TerminationSignals::quitOn(app);

    quorvik::UserDefaults defaults;
    quorvik::QuorvikApp quorvikApp(quorvik::makeLinuxPlatformRoles(), defaults);
    // The failure goes in front of the window the launch opens (the sign-in gate, say).
    QObject::connect(
        &quorvikApp.firstRun(), &quorvik::FirstRunTrigger::checked, &quorvikApp,
        [&localBackend] { localBackend.showFailure(); }, Qt::SingleShotConnection);
    quorvik::InstanceCommandRunner commands(quorvikApp.container().pipeline());
    QObject::connect(&instance, &quorvik::SingleInstance::commandReceived,
        [&commands](quorvik::InstanceCommand received) { commands.run(received); });
    quorvik::DBusCommandService bus([&commands](quorvik::InstanceCommand received) { commands.run(received); });
    (void)bus.registerOnSessionBus();
    return app.exec();
}

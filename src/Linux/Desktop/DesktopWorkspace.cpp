#include "Linux/Desktop/DesktopWorkspace.h"

#include "Logging/Logger.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace quorvik {

namespace {

const Logger& workspaceLog()
{
    static const Logger logger(LogCategory::workspace);
    return logger;
}

QString paneName(Workspace::SettingsPane pane)
{
    switch (pane) {
    case Workspace::SettingsPane::microphone:
        return QStringLiteral("microphone");
    case Workspace::SettingsPane::accessibility:
        return QStringLiteral("accessibility");
    }
    return QStringLiteral("unknown");
}

} // namespace

bool DesktopWorkspace::openURL(const QUrl& url)
{
    // The answer is the desktop's own: whether a handler took the URL.
    return QDesktopServices::openUrl(url);
}

QList<DesktopWorkspace::SettingsProgram> DesktopWorkspace::settingsPrograms(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::microphone:
        return {
            { QStringLiteral("gnome-control-center"), { QStringLiteral("sound") } },
            { QStringLiteral("systemsettings"), { QStringLiteral("kcm_pulseaudio") } },
            { QStringLiteral("pavucontrol"), { QStringLiteral("--tab=4") } }, // its input-devices tab
            { QStringLiteral("pavucontrol-qt"), {} },
        };
    case SettingsPane::accessibility:
        return {
            { QStringLiteral("gnome-control-center"), { QStringLiteral("universal-access") } },
            { QStringLiteral("systemsettings"), { QStringLiteral("kcm_access") } },
            { QStringLiteral("mate-at-properties"), {} },
        };
    }
    return {};
}

bool DesktopWorkspace::openSettingsPane(SettingsPane pane)
{
    for (const SettingsProgram& candidate : settingsPrograms(pane)) {
        const QString path = QStandardPaths::findExecutable(candidate.program);
        if (path.isEmpty())
            continue;
        if (QProcess::startDetached(path, candidate.arguments)) {
            workspaceLog().info("Opened the %1 settings with %2", paneName(pane), candidate.program);
            return true;
        }
        workspaceLog().error("Could not start %1 for the %2 settings", candidate.program, paneName(pane));
    }
    workspaceLog().notice("No settings program for the %1 settings is installed", paneName(pane));
    return false;
}

} // namespace quorvik

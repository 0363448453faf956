/*
 * Opens URLs and settings panels by starting other programs of the desktop. openURL runs xdg-open
 * and blocks for a bounded time to learn its result, with QDesktopServices as the fallback when it
 * is not installed. openSettingsPane walks the list from settingsPrograms and stops at the first
 * program that starts, leaving it detached.
 */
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
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    // Qt only starts xdg-open and reports that it started; whether a handler took the
    // URL is its exit status. It runs some browsers in the foreground, so a run that
    // outlasts the bound has handed the URL on. The process is left to finish on its
    // own then: deleting it would end the browser.
    auto* process = new QProcess;
    process->setProgram(opener);
    // The URL goes as a single argument with no shell between, so its characters are not
    // interpreted on the way.
    process->setArguments({ url.toString(QUrl::FullyEncoded) });
    // The child writes to this program's own output, so nothing has to read its pipes while it
    // lives on.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    // The limit applies to starting and to finishing separately, so the caller can be blocked for
    // up to 2 * 1500 = 3000 ms.
    if (!process->waitForStarted(int(openerVerdictLimit.count()))) {
        workspaceLog().error("Could not start xdg-open");
        delete process;
        return false;
    }
    if (!process->waitForFinished(int(openerVerdictLimit.count()))) {
        // From here the process object owns itself and goes away once xdg-open ends.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    // A crash has no meaningful exit code, so both a normal exit and status 0 are needed.
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (!opened)
        workspaceLog().error("xdg-open found no program to open the address (status %1)", process->exitCode());
    delete process;
    return opened;
}

// The order is the preference: desktop settings programs come first, standalone tools after them.
// Each entry carries the arguments that lead that program to the pane.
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
    // An unlisted pane has no candidates, so openSettingsPane returns false for it.
    return {};
}

bool DesktopWorkspace::openSettingsPane(SettingsPane pane)
{
    for (const SettingsProgram& candidate : settingsPrograms(pane)) {
        const QString path = QStandardPaths::findExecutable(candidate.program);
        if (path.isEmpty())
            continue;
        // True means only that the program was started; whether it shows the pane is not known. A
        // failed start is logged and the next candidate is tried.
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

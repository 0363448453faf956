#pragma once

#include "Platform/Workspace.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvik {

// The Linux desktop: URLs go to QDesktopServices (xdg-open and the user's handlers);
// settings panes open in the first settings program of the desktop that is installed.
class DesktopWorkspace : public Workspace {
public:
    struct SettingsProgram {
        QString program; // looked up on PATH
        QStringList arguments; // fixed: nothing from outside reaches them
    };

    bool openURL(const QUrl& url) override;
    bool openSettingsPane(SettingsPane pane) override;

    // The settings programs that know the pane, in the order they are tried.
    static QList<SettingsProgram> settingsPrograms(SettingsPane pane);
};

} // namespace quorvik

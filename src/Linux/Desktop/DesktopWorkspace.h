#pragma once

#include "Linux/X11/X11ActiveApplication.h"
#include "Platform/Workspace.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace quorvik {

// The Linux desktop: URLs go to xdg-open (QDesktopServices without it), which says
// whether one of the user's handlers took them;
// settings panes open in the first settings program of the desktop that is installed;
// the frontmost application and activation come from the X desktop, or, where X11's
// active window does not name it (a Wayland session), from the function given.
class DesktopWorkspace : public Workspace {
public:
    using FrontmostReader = std::function<std::optional<FrontmostApplication>()>;

    DesktopWorkspace() = default;
    explicit DesktopWorkspace(FrontmostReader frontmost)
        : m_frontmost(std::move(frontmost))
    {
    }

    struct SettingsProgram {
        QString program; // looked up on PATH
        QStringList arguments; // fixed: nothing from outside reaches them
    };

    // How long openURL waits for xdg-open's verdict (blocking its caller).
    static constexpr std::chrono::milliseconds openerVerdictLimit { 1500 };

    [[nodiscard]] bool openURL(const QUrl& url) override;
    [[nodiscard]] bool openSettingsPane(SettingsPane pane) override;
    std::optional<FrontmostApplication> frontmostApplication() const override
    {
        if (m_frontmost)
            return m_frontmost();
        return m_activeApplication.frontmostApplication();
    }
    Activation activate(const QString& appID) override { return m_activeApplication.activate(appID); }
    std::optional<QString> windowTitle(std::uint64_t windowID) const override
    {
        return m_activeApplication.windowTitle(windowID);
    }
    std::optional<QString> applicationName(const QString& appID) const override
    {
        return m_activeApplication.applicationName(appID);
    }
    QImage applicationIcon(const QString& appID, std::uint64_t windowID) const override
    {
        return m_activeApplication.applicationIcon(appID, xcb_window_t(windowID));
    }

    // The settings programs that know the pane, in the order they are tried.
    static QList<SettingsProgram> settingsPrograms(SettingsPane pane);

private:
    mutable X11ActiveApplication m_activeApplication;
    FrontmostReader m_frontmost;
};

} // namespace quorvik

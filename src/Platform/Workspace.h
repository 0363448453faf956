#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace quorvik {

// The desktop around the program: opening URLs in the user's browser or handler, and
// the desktop's own settings for the areas the program needs, and the frontmost
// application. Every subsystem opens URLs only through this role (the Linux
// implementation asks the desktop through QDesktopServices; tests use a recording fake).
class Workspace {
public:
    // The areas of the desktop's settings the program sends the user to.
    enum class SettingsPane {
        microphone, // sound input: devices and their levels
        accessibility, // assistive technologies
    };

    virtual ~Workspace() = default;

    // Hands the URL to the desktop; true when the desktop accepted it.
    [[nodiscard]] virtual bool openURL(const QUrl& url) = 0;
    // Opens the desktop's settings at that area; false when no settings program for
    // it is installed (the caller then tells the user what to do).
    [[nodiscard]] virtual bool openSettingsPane(SettingsPane pane) = 0;

    // The application that has the active window, and that window.
    struct FrontmostApplication {
        std::optional<QString> id; // the desktop entry id, else the window's class
        QString name;
        std::uint64_t windowID = 0;
        std::optional<std::int64_t> processID = std::nullopt; // when the window says
        std::optional<QString> windowClass = std::nullopt; // the window's own class (WM_CLASS)
        bool operator==(const FrontmostApplication&) const = default;
    };
    // None when no window is active.
    virtual std::optional<FrontmostApplication> frontmostApplication() const { return std::nullopt; }

    // The title of a window (_NET_WM_NAME); none when it has none or is gone.
    virtual std::optional<QString> windowTitle(std::uint64_t windowID) const
    {
        Q_UNUSED(windowID);
        return std::nullopt;
    }
    // The display name the application's desktop entry gives; none without an entry.
    virtual std::optional<QString> applicationName(const QString& appID) const
    {
        Q_UNUSED(appID);
        return std::nullopt;
    }

    // The icon of an application: its desktop entry's, else the one its window
    // carries; a null image when neither has one.
    virtual QImage applicationIcon(const QString& appID, std::uint64_t windowID) const
    {
        Q_UNUSED(appID);
        Q_UNUSED(windowID);
        return {};
    }

    enum class Activation { activated, notRunning, refused };
    // Asks the desktop to bring the application's window forward.
    virtual Activation activate(const QString& appID)
    {
        Q_UNUSED(appID);
        return Activation::notRunning;
    }
};

} // namespace quorvik

#pragma once

#include "Platform/Workspace.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <xcb/xcb.h>

#include <optional>

namespace quorvik {

// The frontmost application of an X desktop and its activation, for the Workspace
// role: the window in the root's _NET_ACTIVE_WINDOW, its WM_CLASS and _NET_WM_PID.
// An application's id is the desktop entry whose StartupWMClass (else file name)
// matches the window's class, else the class itself. Round trips on a connection of
// its own, on the calling (main) thread.
class X11ActiveApplication {
public:
    // `displayName` empty means $DISPLAY; `applicationDirs` empty means the XDG data
    // folders' "applications".
    explicit X11ActiveApplication(QByteArray displayName = {}, QStringList applicationDirs = {});
    ~X11ActiveApplication();
    X11ActiveApplication(const X11ActiveApplication&) = delete;
    X11ActiveApplication& operator=(const X11ActiveApplication&) = delete;

    std::optional<Workspace::FrontmostApplication> frontmostApplication();
    // A _NET_ACTIVE_WINDOW request (from a pager-like source) for the application's
    // window in _NET_CLIENT_LIST.
    Workspace::Activation activate(const QString& appID);

    // The id and name of a window's application (its class, resolved through the
    // desktop entries).
    std::optional<Workspace::FrontmostApplication> applicationOf(xcb_window_t window);
    // The window's _NET_WM_NAME; none when it is empty or the window is gone.
    std::optional<QString> windowTitle(xcb_window_t window);
    // The Name of the desktop entry with that id.
    std::optional<QString> applicationName(const QString& appID);
    // The desktop entry's Icon (a theme name or a file), else the window's _NET_WM_ICON.
    QImage applicationIcon(const QString& appID, xcb_window_t window);

private:
    struct Entry {
        QString id;
        QString name;
    };
    bool connect();
    xcb_atom_t atom(const char* name);
    std::optional<QString> windowClass(xcb_window_t window);
    std::optional<Entry> desktopEntryFor(const QString& windowClass);
    std::optional<QString> desktopEntryValue(const QString& appID, const QString& key);
    QImage windowIcon(xcb_window_t window);

    const QByteArray m_displayName;
    QStringList m_applicationDirs;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    QHash<QByteArray, xcb_atom_t> m_atoms;
    QHash<QString, std::optional<Entry>> m_entries; // by window class, lower case
};

} // namespace quorvik

#pragma once

#include <QUrl>

namespace quorvik {

// The desktop around the program: opening URLs in the user's browser or handler, and
// the desktop's own settings for the areas the program needs. Every subsystem opens
// URLs only through this role (the Linux implementation asks the desktop through
// QDesktopServices; tests use a recording fake). The frontmost application joins this
// role later.
class Workspace {
public:
    // The areas of the desktop's settings the program sends the user to.
    enum class SettingsPane {
        microphone, // sound input: devices and their levels
        accessibility, // assistive technologies
    };

    virtual ~Workspace() = default;

    // Hands the URL to the desktop; true when the desktop accepted it.
    virtual bool openURL(const QUrl& url) = 0;
    // Opens the desktop's settings at that area; false when no settings program for
    // it is installed (the caller then tells the user what to do).
    virtual bool openSettingsPane(SettingsPane pane) = 0;
};

} // namespace quorvik

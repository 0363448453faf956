#pragma once

#include <QUrl>

namespace quorvik {

// The desktop around the program: opening URLs in the user's browser or handler.
// Every subsystem opens URLs only through this role (the Linux implementation asks
// the desktop through QDesktopServices; tests use a recording fake).
class Workspace {
public:
    virtual ~Workspace() = default;

    // Hands the URL to the desktop; true when the desktop accepted it.
    virtual bool openURL(const QUrl& url) = 0;
};

} // namespace quorvik

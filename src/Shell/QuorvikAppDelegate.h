#pragma once

#include "Shell/MainWindowHost.h"

#include <QString>

namespace quorvik {

// The one way any part of the program brings the main window forward, opens one of
// its routes or its sign-in surface. The window's content hears about routes and
// sign-in through the notifications below, posted after the call that asked for them
// has returned. Main thread only.
class QuorvikAppDelegate {
public:
    static constexpr const char* mainWindowID = "main";
    static constexpr const char* openMainWindowGeneral = "quorvik.openMainWindow.general";
    static constexpr const char* openMainWindowRoute = "quorvik.openMainWindow.route"; // object {"route": raw value}
    static constexpr const char* openSignInNotification = "quorvik.openSignIn";

    // The platform's window operations, registered once the application is up; null
    // unregisters. A window asked for before then opens as soon as the host arrives.
    static void setHost(MainWindowHost* host);
    static MainWindowHost* host();

    // A second launch of the program (or the desktop's reopen): brings the main
    // window forward whatever is visible, and answers true.
    static bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Activates the program and brings the main window forward, opening it when it
    // is not open.
    static void openMainWindow();
    // openMainWindow(), then the route notification with the route's raw value.
    static void openRoute(const QString& route);
    // openMainWindow(), then the sign-in notification.
    static void openSignIn();
};

} // namespace quorvik

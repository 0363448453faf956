#pragma once

#include <QString>

namespace quorvik {

// What window routing needs of the platform: activate the program, bring a window
// forward by its id, and open (create) a window by its id.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    virtual void activateApplication() = 0;
    // False when no window of that id is open.
    virtual bool bringForward(const QString& windowID) = 0;
    // Opens the window of that id, creating it when there is none.
    virtual void openWindow(const QString& windowID) = 0;
};

} // namespace quorvik

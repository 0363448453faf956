#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorvik {

class AppCommands;
class NavigationModel;

// What the window does on its own keyboard commands (Toggle Sidebar, Settings, Quit) and
// on the four requests other parts of the program post to it (open the general settings,
// open a route, toggle the sidebar, open the account's sign-in); and the sidebar's
// Previous and Next Item, which it lends the window's commands while its routed screen
// is in front. Main thread only.
class WindowCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
public:
    static constexpr const char* toggleSidebarNotification = "quorvik.toggleSidebar";

    // `openMainWindow` brings the window up; `quit` ends the program.
    WindowCommands(NavigationModel* nav, AppCommands* commands, std::function<void()> openMainWindow,
        std::function<void()> quit, QObject* parent = nullptr);

    Q_INVOKABLE void toggleSidebar();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void quit();

    // Lends or withdraws Previous and Next Sidebar Item.
    void offerSidebarSteps(bool offered);
    // One request to the window (the root passes on those of its ready layout alone); the
    // sidebar toggles only with nothing (a modal, the settings popover, the walkthrough)
    // over it.
    void handleRequest(const QString& name, const QVariant& object, bool sidebarMayToggle);

private:
    NavigationModel* m_nav;
    QPointer<AppCommands> m_commands;
    std::function<void()> m_openMainWindow;
    std::function<void()> m_quit;
};

} // namespace quorvik

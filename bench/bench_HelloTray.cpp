// The yardstick for the program's start to its tray icon: a bare Qt Widgets program
// with one tray icon and its menu. Prints "tray icon shown" once the icon is shown, as
// the program logs its start right after showing its own, then idles until killed.
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QCoreApplication::quit);
    QSystemTrayIcon tray(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    tray.setContextMenu(&menu);
    tray.show();
    std::printf("tray icon shown (tray available=%s)\n", QSystemTrayIcon::isSystemTrayAvailable() ? "true" : "false");
    std::fflush(stdout);
    return app.exec();
}

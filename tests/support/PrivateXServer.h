#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSize>

namespace quorvik::test {

// An Xvfb display of the test's own: nothing else gives its windows focus, types on
// its keyboard or changes its layout. Without a window manager unless asked for one
// (openbox, running once the constructor returns).
class PrivateXServer {
public:
    struct Options {
        QSize screen { 640, 480 };
        bool windowManager = false;
    };
    PrivateXServer();
    explicit PrivateXServer(Options options);
    ~PrivateXServer();

    bool isRunning() const { return !m_display.isEmpty(); }
    // ":N", for xcb_connect and for tools' -display.
    QByteArray displayName() const { return m_display; }
    // Makes this the display of the Qt application the test creates next, and of the
    // programs it starts (DISPLAY, the xcb platform). False, saying so on standard
    // error, when the server did not start.
    bool serveApplication() const;

private:
    bool waitForWindowManager();

    QProcess m_process;
    QProcess m_windowManager;
    QByteArray m_display;
};

} // namespace quorvik::test

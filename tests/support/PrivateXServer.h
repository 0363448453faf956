#pragma once

#include <QByteArray>
#include <QProcess>

namespace quorvik::test {

// An Xvfb display of the test's own, with no window manager: nothing else gives its
// windows focus, types on its keyboard or changes its layout.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();

    bool isRunning() const { return !m_display.isEmpty(); }
    // ":N", for xcb_connect and for tools' -display.
    QByteArray displayName() const { return m_display; }

private:
    QProcess m_process;
    QByteArray m_display;
};

} // namespace quorvik::test

#include "support/PrivateXServer.h"

#include <QDeadlineTimer>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace quorvik::test {

PrivateXServer::PrivateXServer()
{
    // Xvfb writes the display number it chose to the descriptor given by -displayfd.
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    m_process.setChildProcessModifier([fd = fds[1]] {
        ::fcntl(fd, F_SETFD, 0);
        // The server goes with the test, however the test ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    m_process.setProgram(QStringLiteral("Xvfb"));
    m_process.setArguments({ QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
        QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
        QStringLiteral("-noreset") });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    ::close(fds[1]);

    QByteArray number;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        pollfd p { fds[0], POLLIN, 0 };
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        char c;
        if (::read(fds[0], &c, 1) != 1)
            break;
        if (c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.isEmpty())
        m_display = ':' + number;
}

PrivateXServer::~PrivateXServer()
{
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

} // namespace quorvik::test

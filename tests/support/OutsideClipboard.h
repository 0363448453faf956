#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QString>

namespace quorvik::test {

// The clipboard's text on `display` as another program reads it (xclip). The program
// under test serves the selection from this thread's event loop, which the wait keeps
// turning.
inline QString clipboardFromOutside(const QByteArray& display)
{
    QProcess xclip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    xclip.setProcessEnvironment(env);
    xclip.start(
        QStringLiteral("xclip"), { QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard") });
    if (xclip.state() != QProcess::NotRunning)
        QSignalSpy(&xclip, &QProcess::finished).wait(10000);
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

} // namespace quorvik::test

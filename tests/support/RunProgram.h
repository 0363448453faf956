#pragma once

#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace quorvik::test {

// Runs a desktop tool (pactl, sox, ...) to its end and gives its output, trimmed; what
// it says on standard error is shown when it fails, so a test's set-up step that went
// wrong names itself.
inline QString runProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    if (p.exitCode() != 0)
        qWarning() << program << args << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace quorvik::test

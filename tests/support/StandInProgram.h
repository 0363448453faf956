#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace quorvik::test {

// Puts stand-ins for desktop programs (xdg-open, settings programs) first on PATH for
// as long as it lives. Each stand-in appends its arguments, one a line, to a record
// file, so that a test sees exactly what the program was started with.
class StandInPrograms {
public:
    explicit StandInPrograms(bool keepSystemPath = false)
        : m_savedPath(qgetenv("PATH"))
    {
        const QByteArray path = keepSystemPath ? m_dir.path().toUtf8() + ':' + m_savedPath : m_dir.path().toUtf8();
        qputenv("PATH", path);
    }
    ~StandInPrograms() { qputenv("PATH", m_savedPath); }

    // A stand-in named `name` that records "<name> <argument>..." lines, then runs the
    // shell commands `then` (its exit status, say).
    void add(const QString& name, const QString& then = {})
    {
        QFile script(m_dir.filePath(name));
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%1 %s\\n' \"$a\" >> '%2'; done\n%3\n")
                         .arg(name, recordPath(), then)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString recordPath() const { return m_dir.filePath(QStringLiteral("record")); }
    // The lines recorded so far.
    QStringList record() const
    {
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
};

} // namespace quorvik::test

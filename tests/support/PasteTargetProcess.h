#pragma once

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>

namespace quorvik::test {

// The paste target program (tests/support/PasteTarget) driven through its standard
// input: a window with a focused line edit, a text edit, a button and a password field.
// The GTK target (tests/data/gtk-target.py) answers "field" and "set" the same way.
class PasteTargetProcess {
public:
    explicit PasteTargetProcess(QString program, QStringList arguments = {})
        : m_program(std::move(program))
        , m_arguments(std::move(arguments))
    {
    }
    ~PasteTargetProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }

    // A native Wayland window on that compositor's socket, in place of an X11 one
    // (Qt's target or GTK's).
    void runOnWayland(const QString& socket)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        m_process.setProcessEnvironment(environment);
    }

    bool start()
    {
        m_process.setProgram(m_program);
        m_process.setArguments(m_arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        return m_process.waitForStarted(10000) && nextLine() == "ready";
    }
    qint64 pid() const { return m_process.processId(); }

    QByteArray ask(const QByteArray& command)
    {
        m_process.write(command + '\n');
        return nextLine();
    }
    bool setField(const QString& text) { return ask("set " + text.toUtf8().toBase64()) == "ok"; }
    QString field() { return state().value("field").toString(); }
    // Leaves the clipboard alone: a read of it would look like the paste's own.
    QString fieldOnly() { return QString::fromUtf8(QByteArray::fromBase64(ask("field"))); }
    // {"field": text, "clipboard": {format: base64}}
    QJsonObject state() { return QJsonDocument::fromJson(ask("print")).object(); }
    QByteArray clipboard(const QString& format)
    {
        return QByteArray::fromBase64(state().value("clipboard").toObject().value(format).toString().toLatin1());
    }
    QStringList formats() { return state().value("clipboard").toObject().keys(); }

private:
    // Waits with the event loop running: the target may be reading our clipboard.
    QByteArray nextLine()
    {
        QDeadlineTimer deadline(10000);
        while (!m_buffer.contains('\n') && !deadline.hasExpired()) {
            if (m_process.bytesAvailable() == 0)
                QSignalSpy(&m_process, &QProcess::readyReadStandardOutput).wait(100);
            m_buffer += m_process.readAllStandardOutput();
        }
        const int end = m_buffer.indexOf('\n');
        if (end < 0)
            return {};
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        return line;
    }

    QString m_program;
    QStringList m_arguments;
    QProcess m_process;
    QByteArray m_buffer;
};

} // namespace quorvik::test

#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

namespace quorvik::test {

// The real desktop portal with its KDE backend, speaking for a KWin, on the session bus
// for this object's life (the bus activates no portal on its own in the test session).
// The backend is started first with the compositor's socket, so the portal finds it
// running rather than activating one without it.
class KdeDesktopPortal {
public:
    explicit KdeDesktopPortal(const QString& socket)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        m_portal.setProcessEnvironment(environment);
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        m_backend.setProcessEnvironment(environment);
        m_backend.setProcessChannelMode(QProcess::ForwardedChannels);
        m_portal.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~KdeDesktopPortal()
    {
        for (QProcess* process : { &m_portal, &m_backend }) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
        (void)QTest::qWaitFor([] { return !registered(portalName); }, 5000);
    }

    bool start()
    {
        if (registered(portalName))
            return false; // another portal holds the name
        m_backend.start(activatedProgram(QStringLiteral("org.freedesktop.impl.portal.desktop.kde")), {});
        if (!m_backend.waitForStarted(10000)
            || !QTest::qWaitFor([] { return registered("org.freedesktop.impl.portal.desktop.kde"); }, 20000))
            return false;
        m_portal.start(QStringLiteral("/usr/libexec/xdg-desktop-portal"), {});
        return m_portal.waitForStarted(10000) && QTest::qWaitFor([] { return registered(portalName); }, 20000);
    }

private:
    // The program the bus would start for a service, from its service file.
    static QString activatedProgram(const QString& service)
    {
        QFile file(QStringLiteral("/usr/share/dbus-1/services/") + service + QStringLiteral(".service"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("Exec="))
                return QString::fromUtf8(line.mid(5).trimmed());
        return {};
    }
    static constexpr const char* portalName = "org.freedesktop.portal.Desktop";
    static bool registered(const char* name)
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(name));
    }

    QProcess m_backend;
    QProcess m_portal;
};

} // namespace quorvik::test

/*
 * Asks the session bus which of three portal interfaces exist by reading each one's version
 * property, and puts the answer into words for people. The calls block the calling thread, one
 * after another, and an interface that answers with an error is simply missing from the list.
 */
#include "Linux/Portal/DesktopPortalProbe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>

namespace quorvik::DesktopPortalProbe {

Offered interfaces(std::chrono::milliseconds limit)
{
    Offered offered;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return offered;
    for (const char* name : { "GlobalShortcuts", "RemoteDesktop", "Clipboard" }) {
        const QString interface = QStringLiteral("org.freedesktop.portal.") + QLatin1String(name);
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << interface << QStringLiteral("version");
        // The limit holds for each call, not for the whole probe: three answers that each take
        // just under 1500 ms add up to about 4.5 s.
        const QDBusMessage reply = bus.call(get, QDBus::Block, int(limit.count()));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // No portal at all: the other interfaces would only time out too.
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
                break;
            continue;
        }
        // Properties.Get wraps its result in a D-Bus variant, which has to be unwrapped before the
        // number can be read.
        const QVariant version = reply.arguments().first().value<QDBusVariant>().variant();
        offered.append({ QLatin1String(name), version.toUInt() });
    }
    return offered;
}

QString describe(const Offered& offered)
{
    if (offered.isEmpty())
        return QStringLiteral("none");
    QStringList named;
    for (const auto& [name, version] : offered)
        named.append(name + u' ' + QString::number(version));
    return named.join(QStringLiteral(", "));
}

} // namespace quorvik::DesktopPortalProbe

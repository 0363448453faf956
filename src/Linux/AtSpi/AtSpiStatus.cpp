/*
 * Reads and sets the session's assistive-technology switch as a D-Bus property, one blocking call
 * at a time. Each function needs a connected session bus, sends a single message and turns an
 * error reply or a time-out into its own failure value; nothing is remembered between calls.
 */
#include "Linux/AtSpi/AtSpiStatus.h"

#include "Logging/Logger.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace quorvik::AtSpiStatus {

namespace {

const QString service = QStringLiteral("org.a11y.Bus");
const QString path = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A short round trip: the session bus answers at once or not at all.
constexpr int timeoutMs = 1000;

} // namespace

std::optional<bool> isEnabled()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    call << statusInterface << QStringLiteral("IsEnabled");
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // A time-out or an unknown service arrives as an error message, so "no answer" stays distinct
    // from a switch that is off.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool enable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Set"));
    // The Set call takes its value as a D-Bus variant; a bare bool would be sent with another type
    // signature.
    call << statusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        Logger(LogCategory::permissions).notice("Could not switch assistive technologies on (no AT-SPI bus)");
        return false;
    }
    return true;
}

} // namespace quorvik::AtSpiStatus

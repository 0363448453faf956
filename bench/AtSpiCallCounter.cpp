#include "AtSpiCallCounter.h"

#include <dbus/dbus.h>

#include <QStringList>

#include <dlfcn.h>

namespace {

QMap<QString, int>& counts()
{
    static QMap<QString, int> map;
    return map;
}

// libdbus's blocking send goes through its other send: a call is counted once.
thread_local int depth = 0;

struct Nested {
    Nested() { ++depth; }
    ~Nested() { --depth; }
};

// Every connection counts: libatspi talks to the bus, and to a program that offers one
// over a connection of its own (GTK does). Qt's D-Bus module resolves libdbus itself
// and never comes through here.
void note(DBusMessage* message)
{
    if (depth > 0 || !message || dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return;
    const char* member = dbus_message_get_member(message);
    ++counts()[QString::fromLatin1(member ? member : "?")];
}

template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

dbus_bool_t dbus_connection_send(DBusConnection* connection, DBusMessage* message, dbus_uint32_t* serial)
{
    using Send = dbus_bool_t (*)(DBusConnection*, DBusMessage*, dbus_uint32_t*);
    static const Send real = next<Send>("dbus_connection_send");
    note(message);
    const Nested nested;
    return real(connection, message, serial);
}

dbus_bool_t dbus_connection_send_with_reply(
    DBusConnection* connection, DBusMessage* message, DBusPendingCall** pending, int timeout)
{
    using Send = dbus_bool_t (*)(DBusConnection*, DBusMessage*, DBusPendingCall**, int);
    static const Send real = next<Send>("dbus_connection_send_with_reply");
    note(message);
    const Nested nested;
    return real(connection, message, pending, timeout);
}

DBusMessage* dbus_connection_send_with_reply_and_block(
    DBusConnection* connection, DBusMessage* message, int timeout, DBusError* error)
{
    using Send = DBusMessage* (*)(DBusConnection*, DBusMessage*, int, DBusError*);
    static const Send real = next<Send>("dbus_connection_send_with_reply_and_block");
    note(message);
    const Nested nested;
    return real(connection, message, timeout, error);
}

} // extern "C"

namespace AtSpiCallCounter {

void reset()
{
    counts().clear();
}

int total()
{
    int sum = 0;
    for (int count : std::as_const(counts()))
        sum += count;
    return sum;
}

QMap<QString, int> byMember()
{
    return counts();
}

QString summary(const QMap<QString, int>& byMember, int runs)
{
    QStringList parts;
    for (auto it = byMember.begin(); it != byMember.end(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.key(), QString::number(double(it.value()) / runs, 'g', 3));
    return parts.join(QStringLiteral(", "));
}

} // namespace AtSpiCallCounter

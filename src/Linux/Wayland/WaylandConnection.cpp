/*
 * Holds a Wayland connection and keeps its list of globals up to date. The constructor connects,
 * collects the globals in one roundtrip and then lets a socket notifier drive dispatchPending from
 * the event loop. Roles find their interfaces through versionOf, bind and seat, and send with
 * flush or roundtrip. A failed call there ends in breakDown, after which isConnected is false and
 * these calls do nothing more.
 */
#include "Linux/Wayland/WaylandConnection.h"

#include "Logging/Logger.h"

#include <QSocketNotifier>
#include <QStringList>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace quorvik {

namespace {

const Logger& connectionLog()
{
    static const Logger logger(LogCategory::wayland);
    return logger;
}

} // namespace

WaylandConnection::WaylandConnection(const QString& socket, QObject* parent)
    : QObject(parent)
{
    const QByteArray name = socket.toLocal8Bit();
    // A null name makes libwayland choose the display from the environment.
    m_display = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (!m_display) {
        connectionLog().info("No Wayland compositor to connect to");
        return;
    }
    // Static because libwayland keeps the pointer to the listener, not a copy.
    static const wl_registry_listener listener { &WaylandConnection::onGlobal, &WaylandConnection::onGlobalRemove };
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    // The registry announces its globals during this roundtrip, so the list is filled before the
    // constructor returns.
    if (wl_display_roundtrip(m_display) < 0) {
        connectionLog().error("The Wayland compositor did not list its globals");
        m_broken = true;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

WaylandConnection::~WaylandConnection()
{
    // The notifier goes first because it watches the descriptor that the disconnect closes; the
    // seat and the registry go before the display they belong to.
    m_notifier.reset();
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void WaylandConnection::onGlobal(
    void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version)
{
    static_cast<WaylandConnection*>(data)->m_globals.append({ name, QString::fromLatin1(interface), version });
}

void WaylandConnection::onGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto& globals = static_cast<WaylandConnection*>(data)->m_globals;
    // The compositor names a removed global by its number, not by its interface.
    globals.removeIf([name](const Global& global) { return global.name == name; });
}

std::uint32_t WaylandConnection::versionOf(const char* interface) const
{
    for (const Global& global : m_globals) {
        if (global.interface == QLatin1String(interface))
            return global.version;
    }
    return 0;
}

void* WaylandConnection::bind(const wl_interface* interface, std::uint32_t version) const
{
    for (const Global& global : m_globals) {
        // Asking for more than is offered would be a protocol error, so the lower version wins: 2
        // asked and 1 offered binds 1.
        if (global.interface == QLatin1String(interface->name))
            return wl_registry_bind(m_registry, global.name, interface, std::min(version, global.version));
    }
    return nullptr;
}

wl_seat* WaylandConnection::seat()
{
    if (!m_seat && isConnected())
        m_seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
    return m_seat;
}

bool WaylandConnection::roundtrip()
{
    if (!isConnected())
        return false;
    if (wl_display_roundtrip(m_display) < 0) {
        breakDown();
        return false;
    }
    return true;
}

void WaylandConnection::flush()
{
    // EAGAIN only means that the socket is full: the rest stays buffered and goes out with a later
    // flush.
    if (isConnected() && wl_display_flush(m_display) < 0 && errno != EAGAIN)
        breakDown();
}

// Never blocks. It follows libwayland's reading protocol: empty the queue, announce the read, then
// either read or cancel it, and dispatch what was read.
void WaylandConnection::dispatchPending()
{
    if (!isConnected())
        return;
    if (wl_display_dispatch_pending(m_display) < 0) {
        breakDown();
        return;
    }
    // prepare_read refuses while events are still queued, so they are dispatched until it
    // succeeds.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) {
            breakDown();
            return;
        }
    }
    pollfd fd { wl_display_get_fd(m_display), POLLIN, 0 };
    if (::poll(&fd, 1, 0) > 0) {
        if (wl_display_read_events(m_display) < 0) {
            breakDown();
            return;
        }
    } else {
        // An announced read has to be given up when nothing has come, or other readers of this
        // display would wait for it.
        wl_display_cancel_read(m_display);
    }
    // Handlers may have queued requests of their own, so a successful dispatch ends with a flush.
    if (wl_display_dispatch_pending(m_display) < 0)
        breakDown();
    else
        flush();
}

void WaylandConnection::readEvents()
{
    dispatchPending();
}

void WaylandConnection::breakDown()
{
    // Several calls can notice the same failure; the signal goes out only once.
    if (m_broken)
        return;
    connectionLog().error(
        "The connection to the Wayland compositor broke (error %1)", QString::number(wl_display_get_error(m_display)));
    // The display stays allocated until the end, so that the roles' objects can still
    // be destroyed; nothing is sent or read any more.
    m_broken = true;
    m_notifier.reset();
    emit disconnected();
}

QString WaylandConnection::describeGlobals() const
{
    QStringList named;
    for (const Global& global : m_globals)
        named.append(global.interface + u' ' + QString::number(global.version));
    return named.join(QStringLiteral(", "));
}

} // namespace quorvik

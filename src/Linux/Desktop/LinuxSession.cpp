/*
 * Works out the kind of desktop session from environment variables, and tests for an X server by
 * opening a connection to it.
 */
#include "Linux/Desktop/LinuxSession.h"

#include <QtGlobal>

#include <xcb/xcb.h>

namespace quorvik::LinuxSession {

QString sessionType()
{
    const QString declared = qEnvironmentVariable("XDG_SESSION_TYPE").toLower();
    if (!declared.isEmpty())
        return declared;
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return QStringLiteral("wayland");
    if (qEnvironmentVariableIsSet("DISPLAY"))
        return QStringLiteral("x11");
    return QStringLiteral("tty");
}

bool isWayland()
{
    return sessionType() == QLatin1String("wayland");
}

bool hasX11Display()
{
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        return false;
    // xcb reports a failed connect through the connection's error state, so the pointer alone
    // proves nothing, and a failed connection still has to be released with xcb_disconnect.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

} // namespace quorvik::LinuxSession

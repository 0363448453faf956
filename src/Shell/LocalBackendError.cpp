/*
 * Turns the kind of a local backend failure into a message for the user and a fixed code for the
 * log. Only portTaken puts a field into its text, so port has to be set for that kind.
 */
#include "Shell/LocalBackendError.h"

namespace quorvik {

QString LocalBackendError::description() const
{
    switch (kind) {
    case Kind::notInstalled:
        return QStringLiteral("Quorvik could not find its local backend (quorvik-local-backend) beside the program. "
                              "Reinstall Quorvik, or configure a backend.");
    case Kind::portTaken:
        return QStringLiteral("Quorvik could not start its local backend: port %1 on this computer (127.0.0.1) is in "
                              "use by another program. Quit that program, or start Quorvik with "
                              "QUORVIK_LOCAL_BACKEND_PORT set to a free port.")
            .arg(port);
    // Leaves the switch for the general text below, which also covers a value outside the
    // enumerators and keeps a return on every path.
    case Kind::didNotStart:
        break;
    }
    return QStringLiteral("Quorvik could not start its local backend. Signing in and dictation are unavailable "
                          "until it starts; the log says why.");
}

QString LocalBackendError::logCode() const
{
    switch (kind) {
    case Kind::notInstalled:
        return QStringLiteral("local_backend_not_installed");
    case Kind::portTaken:
        return QStringLiteral("local_backend_port_taken");
    case Kind::didNotStart:
        break;
    }
    return QStringLiteral("local_backend_did_not_start");
}

} // namespace quorvik

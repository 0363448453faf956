/*
 * Words a PendingError in two ways: description() appends the file-system message, while logCode()
 * gives a fixed code without it.
 */
#include "Stores/PendingError.h"

namespace quorvik {

QString PendingError::description() const
{
    switch (kind) {
    case Kind::noActiveUser:
        return QStringLiteral("No signed-in account to store audio for");
    case Kind::fileSystem:
        return QStringLiteral("Couldn't save the recording: ") + message;
    }
    // Reached only if `kind` holds a value outside the enumerators.
    return {};
}

QString PendingError::logCode() const
{
    switch (kind) {
    case Kind::noActiveUser:
        return QStringLiteral("no_active_user");
    case Kind::fileSystem:
        return QStringLiteral("file_system");
    }
    return QStringLiteral("other");
}

} // namespace quorvik

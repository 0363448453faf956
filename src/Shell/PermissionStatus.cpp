/*
 * Gives a permission status its lowercase word; a value outside the enumerators leaves the switch
 * and also reads as "unknown".
 */
#include "Shell/PermissionStatus.h"

namespace quorvik {

QString permissionStatusName(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::unknown:
        return QStringLiteral("unknown");
    case PermissionStatus::granted:
        return QStringLiteral("granted");
    case PermissionStatus::denied:
        return QStringLiteral("denied");
    }
    return QStringLiteral("unknown");
}

} // namespace quorvik

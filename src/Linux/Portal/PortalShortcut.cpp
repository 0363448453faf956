/*
 * Teaches Qt's D-Bus layer to carry a shortcut, alone or in a list, by registering both types and
 * streaming the two fields as one structure.
 */
#include "Linux/Portal/PortalShortcut.h"

#include <QDBusMetaType>

namespace quorvik {

void PortalShortcut::registerTypes()
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    // Reads in the order the writer uses, since structure fields are matched by position.
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace quorvik

#pragma once

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace quorvik {

// One shortcut as the GlobalShortcuts portal passes it, `(sa{sv})`: its id and its
// properties ("description", "preferred_trigger"; "trigger_description" in answers).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
    bool operator==(const PortalShortcut&) const = default;

    // Makes the type and its list known to Qt's D-Bus marshalling; once is enough.
    static void registerTypes();
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

} // namespace quorvik

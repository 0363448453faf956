#pragma once

#include "Views/Screens/Settings/ShortcutKeys.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The keys of each shortcut the Shortcuts page lists; the rewrite has none while it is
// unbound.
struct ShortcutBindings {
    Q_GADGET
    QML_VALUE_TYPE(shortcutBindings)
    Q_PROPERTY(quorvik::ShortcutKeys record MEMBER record)
    Q_PROPERTY(quorvik::ShortcutKeys privatePaste MEMBER privatePaste)
    Q_PROPERTY(bool hasRewrite MEMBER hasRewrite)
    Q_PROPERTY(quorvik::ShortcutKeys rewrite MEMBER rewrite)
    Q_PROPERTY(quorvik::ShortcutKeys ask MEMBER ask)
    Q_PROPERTY(quorvik::ShortcutKeys cancel MEMBER cancel)
public:
    ShortcutKeys record;
    ShortcutKeys privatePaste;
    bool hasRewrite = false;
    ShortcutKeys rewrite;
    ShortcutKeys ask;
    ShortcutKeys cancel;

    bool operator==(const ShortcutBindings&) const = default;
};

} // namespace quorvik

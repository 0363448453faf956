#pragma once

#include <QQuickItem>
#include <QString>

namespace quorvik::test {

// The first item of that object name under `parent` (itself included), searched in the
// visual tree: a Repeater's delegates are not QObject children of the Repeater.
inline QQuickItem* findItem(QQuickItem* parent, const QString& name)
{
    if (!parent || parent->objectName() == name)
        return parent;
    for (QQuickItem* child : parent->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// Shown to the user: visible, not faded out, not collapsed to nothing.
inline bool visibleOnScreen(const QQuickItem* item)
{
    return item && item->isVisible() && item->opacity() > 0 && item->width() > 0;
}

} // namespace quorvik::test

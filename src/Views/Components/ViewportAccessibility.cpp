/*
 * Marks accessible items ignored while they lie outside a flickable's view and unmarks them when
 * they show again. Changes of the view's position or size lead to a scheduled pass, which walks
 * the whole item tree under the content and compares each item with the view. The list of items
 * marked here carries over from pass to pass, so that only those are ever marked back.
 */
#include "Views/Components/ViewportAccessibility.h"

#include <QTimer>

#include <functional>

namespace quorvik {

namespace {

// The item's attached `Accessible`, when its QML gave it one (an item without one is not
// in the tree by itself).
QObject* accessibleOf(const QQuickItem* item)
{
    // These are the QObject children, where attached objects live, not the visual `childItems`.
    const QObjectList children = item->children();
    for (QObject* child : children)
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    return nullptr;
}

} // namespace

ViewportAccessibility::ViewportAccessibility(QObject* parent)
    : QObject(parent)
{
}

ViewportAccessibility::~ViewportAccessibility()
{
    restoreAll();
}

void ViewportAccessibility::setFlickable(QQuickItem* flickable)
{
    if (flickable == m_flickable)
        return;
    if (m_flickable)
        disconnect(m_flickable, nullptr, this, nullptr);
    // Must run before the switch: later passes walk only the new content and would leave the old
    // items ignored.
    restoreAll();
    m_flickable = flickable;
    if (m_flickable) {
        // The view moves, changes size, or its content grows or shrinks.
        for (const char* signal : { SIGNAL(contentXChanged()), SIGNAL(contentYChanged()), SIGNAL(widthChanged()),
                 SIGNAL(heightChanged()), SIGNAL(contentWidthChanged()), SIGNAL(contentHeightChanged()) })
            connect(m_flickable, signal, this, SLOT(schedule()));
        schedule();
    }
    emit flickableChanged();
}

// Once for a burst of changes (a flick moves the view many times a frame).
void ViewportAccessibility::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // With `this` as context the timer does nothing once the object is gone. The flag falls before
    // the pass, so a change during it can schedule another.
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        update();
    });
}

void ViewportAccessibility::update()
{
    auto* content = m_flickable ? m_flickable->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content)
        return;
    // Both rectangles are compared in content coordinates: scrolled to 300 with a height of 200,
    // the view covers 300 to 500, so an item from 490 to 530 still shows and one from 520 does
    // not.
    const QRectF view = m_flickable->mapRectToItem(content, QRectF(0, 0, m_flickable->width(), m_flickable->height()));
    QList<QPointer<QObject>> hidden;
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        const QList<QQuickItem*> children = item->childItems();
        for (QQuickItem* child : children) {
            if (QObject* accessible = accessibleOf(child)) {
                const QRectF at = child->mapRectToItem(content, QRectF(0, 0, child->width(), child->height()));
                // An empty rectangle intersects nothing, so an item without a size is judged by
                // its corner.
                const bool shows = at.isEmpty() ? view.contains(at.topLeft()) : view.intersects(at);
                const bool ours = m_hidden.contains(accessible);
                // An item that was already ignored on its own account is not recorded, so it is
                // never marked back.
                if (!shows && (ours || !accessible->property("ignored").toBool())) {
                    accessible->setProperty("ignored", true);
                    hidden.append(accessible);
                } else if (shows && ours) {
                    accessible->setProperty("ignored", false);
                }
            }
            visit(child);
        }
    };
    visit(content);
    m_hidden = hidden;
}

void ViewportAccessibility::restoreAll()
{
    // An entry is null when its object was destroyed in the meantime.
    for (const QPointer<QObject>& accessible : std::as_const(m_hidden))
        if (accessible)
            accessible->setProperty("ignored", false);
    m_hidden.clear();
}

} // namespace quorvik

/*
 * Follows the item from window to window and filters the application's events for the one it is
 * in. A scene change takes the filter down and puts it up again for the new window; what belongs
 * to that window goes to the two virtual methods, and the rest goes its usual way.
 */
#include "Views/Components/WindowKeyMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace quorvik {

WindowKeyMonitor::WindowKeyMonitor(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    // A parent already in a window sets the scene during the base constructor, when this class's
    // itemChange() cannot be called yet.
    if (window())
        installMonitor(window());
}

WindowKeyMonitor::~WindowKeyMonitor()
{
    removeMonitor();
}

void WindowKeyMonitor::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    // Must come first: installMonitor() does nothing while a window is still recorded.
    removeMonitor();
    if (value.window)
        installMonitor(value.window);
}

void WindowKeyMonitor::installMonitor(QQuickWindow* window)
{
    if (m_monitoredWindow)
        return;
    m_monitoredWindow = window;
    qApp->installEventFilter(this);
}

void WindowKeyMonitor::removeMonitor()
{
    if (!m_monitoredWindow)
        return;
    qApp->removeEventFilter(this);
    m_monitoredWindow = nullptr;
}

bool WindowKeyMonitor::overridesShortcut(const QKeyEvent&)
{
    return false;
}

bool WindowKeyMonitor::inMonitoredWindow(QObject* watched) const
{
    if (!m_monitoredWindow)
        return false;
    if (watched == m_monitoredWindow)
        return true;
    // The focus object can be an item rather than the window, so an item counts by the window it
    // is in.
    const auto* item = qobject_cast<QQuickItem*>(watched);
    return item && item->window() == m_monitoredWindow;
}

bool WindowKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // Asked of the window's focus object before a shortcut runs; accepted, the key
    // comes as an ordinary press.
    if (event->type() == QEvent::ShortcutOverride) {
        if (!inMonitoredWindow(watched) || !overridesShortcut(*static_cast<const QKeyEvent*>(event)))
            return false;
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    // Matched on the window alone: it sends the key on to its focus item, and the filter would see
    // that delivery as a second press.
    if (!m_monitoredWindow || watched != m_monitoredWindow)
        return false;
    return keyEvent(*static_cast<const QKeyEvent*>(event));
}

} // namespace quorvik

#include "Views/Components/EscapeKeyMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>

namespace quorvik {

EscapeKeyMonitor::EscapeKeyMonitor(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    if (window())
        installMonitor(window());
}

EscapeKeyMonitor::~EscapeKeyMonitor()
{
    removeMonitor();
}

void EscapeKeyMonitor::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    removeMonitor();
    if (value.window)
        installMonitor(value.window);
}

void EscapeKeyMonitor::installMonitor(QQuickWindow* window)
{
    if (m_monitoredWindow)
        return;
    m_monitoredWindow = window;
    // Installed on the application, so it sees the press before the window does.
    qApp->installEventFilter(this);
}

void EscapeKeyMonitor::removeMonitor()
{
    if (!m_monitoredWindow)
        return;
    qApp->removeEventFilter(this);
    m_monitoredWindow = nullptr;
}

bool EscapeKeyMonitor::isComposing() const
{
    // Qt Quick's text fields publish the text an input method is composing.
    const QObject* focus = m_monitoredWindow ? m_monitoredWindow->focusObject() : nullptr;
    return focus && !focus->property("preeditText").toString().isEmpty();
}

bool EscapeKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_monitoredWindow || watched != m_monitoredWindow)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    constexpr Qt::KeyboardModifiers blocking
        = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (!isEnabled() || key->key() != Qt::Key_Escape || (key->modifiers() & blocking) || isComposing())
        return false;
    emit action();
    return true;
}

} // namespace quorvik

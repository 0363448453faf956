/*
 * Filters its window's key events: a plain Escape press becomes a signal and returns true,
 * anything else returns false.
 */
#include "Views/Components/EscapeKeyMonitor.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace quorvik {

bool EscapeKeyMonitor::isComposing() const
{
    // Qt Quick's text fields publish the text an input method is composing.
    const QObject* focus = monitoredWindow() ? monitoredWindow()->focusObject() : nullptr;
    // A focus object without this property yields an empty string and so counts as not composing.
    return focus && !focus->property("preeditText").toString().isEmpty();
}

bool EscapeKeyMonitor::keyEvent(const QKeyEvent& key)
{
    constexpr Qt::KeyboardModifiers blocking
        = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Keypad and group-switch modifiers don't block the press.
    if (key.type() != QEvent::KeyPress || !isEnabled() || key.key() != Qt::Key_Escape || (key.modifiers() & blocking)
        || isComposing())
        return false;
    emit action();
    return true;
}

} // namespace quorvik

/*
 * Passes the window's key events to the rebind model and answers false while no model is set.
 */
#include "Views/Modals/HotkeyRecorderView.h"

#include <QKeyEvent>

namespace quorvik {

void HotkeyRecorderView::setModel(RebindModel* model)
{
    if (model == m_model)
        return;
    m_model = model;
    emit modelChanged();
}

bool HotkeyRecorderView::keyEvent(const QKeyEvent& key)
{
    if (!m_model)
        return false;
    return m_model->keyEvent(
        key.type() == QEvent::KeyPress, key.nativeScanCode(), key.nativeModifiers(), key.isAutoRepeat());
}

bool HotkeyRecorderView::overridesShortcut(const QKeyEvent& key)
{
    // Shortcuts lose only the keys the model can translate, and only while it records.
    return m_model && m_model->isRecording() && m_model->capturesKey(key.nativeScanCode());
}

} // namespace quorvik

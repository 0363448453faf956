/*
 * Narrows a window's key events to genuine presses and releases of the one key the preview
 * recognises, and forwards each to its setFnDown.
 */
#include "Views/Screens/Onboarding/FnKeyMonitor.h"

#include <QKeyEvent>

namespace quorvik {

void FnKeyMonitor::setPreview(BindingPreviewModel* preview)
{
    if (preview == m_preview)
        return;
    m_preview = preview;
    emit previewChanged();
}

bool FnKeyMonitor::keyEvent(const QKeyEvent& key)
{
    if (!isEnabled() || !m_preview || key.isAutoRepeat() || !m_preview->isFnKey(key.nativeScanCode()))
        return false;
    m_preview->setFnDown(key.type() == QEvent::KeyPress);
    return false;
}

} // namespace quorvik

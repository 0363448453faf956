#include "Views/Screens/Onboarding/FnKeyMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace quorvik {

FnKeyMonitor::FnKeyMonitor(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    if (window())
        installMonitor(window());
}

FnKeyMonitor::~FnKeyMonitor()
{
    removeMonitor();
}

void FnKeyMonitor::setPreview(BindingPreviewModel* preview)
{
    if (preview == m_preview)
        return;
    m_preview = preview;
    emit previewChanged();
}

void FnKeyMonitor::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    removeMonitor();
    if (value.window)
        installMonitor(value.window);
}

void FnKeyMonitor::installMonitor(QQuickWindow* window)
{
    if (m_monitoredWindow)
        return;
    m_monitoredWindow = window;
    qApp->installEventFilter(this);
}

void FnKeyMonitor::removeMonitor()
{
    if (!m_monitoredWindow)
        return;
    qApp->removeEventFilter(this);
    m_monitoredWindow = nullptr;
}

bool FnKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::KeyPress;
    if ((!press && event->type() != QEvent::KeyRelease) || !m_monitoredWindow || watched != m_monitoredWindow)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!isEnabled() || !m_preview || key->isAutoRepeat() || !m_preview->isFnKey(key->nativeScanCode()))
        return false;
    m_preview->setFnDown(press);
    return false;
}

} // namespace quorvik

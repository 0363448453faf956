/*
 * Maps the item's rectangle to the scene and calls the target by method name when it differs from
 * the last one sent. An animation step, a new region or target and a return to view all lead to
 * the same measure().
 */
#include "Views/Indicator/HitRegionReporter.h"

#include <QQuickWindow>

namespace quorvik {

HitRegionReporter::HitRegionReporter(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    // Made inside a window already: the base constructor's scene change never reached us.
    if (window())
        watch(window());
}

HitRegionReporter::~HitRegionReporter()
{
    QObject::disconnect(m_frames);
}

void HitRegionReporter::setRegion(int region)
{
    if (region == m_region)
        return;
    m_region = region;
    m_reported.reset();
    emit regionChanged();
    measure();
}

void HitRegionReporter::setTarget(QObject* target)
{
    if (target == m_target)
        return;
    m_target = target;
    m_reported.reset();
    emit targetChanged();
    measure();
}

void HitRegionReporter::reportAgain()
{
    m_reported.reset();
    measure();
}

void HitRegionReporter::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watch(value.window);
    else if (change == ItemVisibleHasChanged && value.boolValue)
        measure();
}

void HitRegionReporter::watch(QQuickWindow* window)
{
    // The old connection goes first, or an item that changed windows would be measured on the
    // frames of both.
    QObject::disconnect(m_frames);
    m_reported.reset();
    if (window)
        m_frames = connect(window, &QQuickWindow::afterAnimating, this, &HitRegionReporter::measure);
}

void HitRegionReporter::measure()
{
    // The region starts at -1, so nothing is sent until both region and target are set, in either
    // order. Hiding sends nothing either.
    if (!m_target || m_region < 0 || !window() || !isVisible())
        return;
    const QRectF rect = mapRectToScene(QRectF(0, 0, width(), height()));
    if (m_reported == rect)
        return;
    // Recorded before the call, so a target that leads back here finds the rectangle already
    // reported.
    m_reported = rect;
    QMetaObject::invokeMethod(m_target, "reportHitRect", Q_ARG(int, m_region), Q_ARG(QRectF, rect));
}

} // namespace quorvik

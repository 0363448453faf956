#include "Indicator/PassthroughContainer.h"

#include <QMetaEnum>

namespace quorvik {

QString regionName(IndicatorHitRegion region)
{
    static const char* const names[] = { "bar", "cluster", "mic", "transforms", "concise", "allTransforms", "cancel",
        "confirm", "close", "copyText", "cleanupRetry", "cleanupDismiss", "learnedUndo", "sourceOne", "sourceTwo",
        "switchMicrophone", "keepMicrophone", "transcript" };
    return QString::fromLatin1(names[int(region)]);
}

std::optional<IndicatorHitRegion> PassthroughContainer::regionAt(QPointF point) const
{
    for (auto it = regions.crbegin(); it != regions.crend(); ++it) {
        if (it->rect.contains(point))
            return it->region;
    }
    return std::nullopt;
}

PassthroughContainer::Target PassthroughContainer::hitTest(QPointF point, const QRectF& bounds) const
{
    if (forwardsClicksToHostedView)
        return bounds.contains(point) ? Target::hostedView : Target::none;
    if (regionAt(point))
        return Target::region;
    if (hostedViewRect.contains(point))
        return Target::hostedView;
    return Target::none;
}

QList<QRectF> PassthroughContainer::inputArea(const QRectF& bounds) const
{
    if (forwardsClicksToHostedView)
        return { bounds };
    QList<QRectF> area;
    for (const Region& r : regions)
        area.append(r.rect);
    if (!hostedViewRect.isEmpty())
        area.append(hostedViewRect);
    return area;
}

bool PassthroughContainer::mouseDown(QPointF point)
{
    if (forwardsClicksToHostedView)
        return false;
    const auto region = regionAt(point);
    if (!region)
        return false;
    m_pressedRegion = region;
    m_log.debug(QStringLiteral("Indicator mouseDown → region=%1 at (%2, %3)"), regionName(*region), qint64(point.x()),
        qint64(point.y()));
    return true;
}

bool PassthroughContainer::mouseUp(QPointF point)
{
    const auto pressed = std::exchange(m_pressedRegion, std::nullopt);
    if (!pressed)
        return false;
    if (regionAt(point) != pressed) {
        m_log.debug(QStringLiteral("Indicator mouseUp → released outside the pressed region; click cancelled"));
        return true;
    }
    m_log.debug(QStringLiteral("Indicator click → region=%1"), regionName(*pressed));
    if (interactionDelegate)
        interactionDelegate->indicatorClicked(*pressed);
    return true;
}

void PassthroughContainer::pointerMoved(std::optional<QPointF> point)
{
    setHovered(point ? regionAt(*point) : std::nullopt);
}

void PassthroughContainer::setHovered(std::optional<IndicatorHitRegion> region)
{
    if (region == m_hoveredRegion)
        return;
    m_hoveredRegion = region;
    if (interactionDelegate)
        interactionDelegate->indicatorHoverChanged(region);
}

} // namespace quorvik

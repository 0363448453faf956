#include "Indicator/IndicatorPositioning.h"

#include <algorithm>

namespace quorvik::IndicatorPositioning {

namespace {
// The coordinate just past a rectangle's bottom (QRect::bottom() is the last row).
int end(const QRect& r)
{
    return r.y() + r.height();
}
} // namespace

QPoint origin(IndicatorPosition position, QSize panelSize, const IndicatorScreen& screen)
{
    const QRect& f = screen.frame;
    const QRect& v = screen.available;
    const int x = f.x() + f.width() / 2 - panelSize.width() / 2;
    if (position == IndicatorPosition::topMiddle)
        return { x, v.y() + edgeGap };
    const bool bottomPanel = end(f) - end(v) > 1;
    if (screen.fullScreen || !bottomPanel)
        return { x, end(f) - panelSize.height() - edgeGap };
    return { x, end(v) - panelSize.height() - edgeGap };
}

QPoint notificationOrigin(
    IndicatorPosition position, QSize notificationSize, const QRect& indicatorFrame, const IndicatorScreen& screen)
{
    const QRect bounds = screen.frame.adjusted(edgeGap, edgeGap, -edgeGap, -edgeGap);
    const int width = notificationSize.width();
    const int height = notificationSize.height();
    int x = indicatorFrame.x() + indicatorFrame.width() / 2 - width / 2;
    int y = position == IndicatorPosition::topMiddle ? end(indicatorFrame) + companionGap
                                                     : indicatorFrame.y() - companionGap - height;
    x = std::min(std::max(x, bounds.x()), bounds.x() + bounds.width() - width);
    // With y growing downwards the top edge is the lower bound: applied last, it wins.
    y = std::max(std::min(y, end(bounds) - height), bounds.y());
    return { x, y };
}

} // namespace quorvik::IndicatorPositioning

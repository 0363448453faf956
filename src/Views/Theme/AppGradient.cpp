/*
 * Turns a stored gradient into QML lists, single stops and a QLinearGradient in a box's own
 * coordinates.
 */
#include "Views/Theme/AppGradient.h"

#include <algorithm>

namespace quorvik {

QVariantList AppGradient::positions() const
{
    QVariantList list;
    for (const QGradientStop& stop : stops)
        list.append(stop.first);
    return list;
}

QVariantList AppGradient::colors() const
{
    QVariantList list;
    for (const QGradientStop& stop : stops)
        list.append(stop.second);
    return list;
}

QGradientStop AppGradient::stop(qsizetype index) const
{
    if (stops.isEmpty())
        return { 0, QColor(Qt::transparent) };
    // Only the upper end is clamped, so the index must not be negative: with two stops, index 2
    // gives stop 1.
    return stops.at(std::min(index, stops.size() - 1));
}

QLinearGradient AppGradient::linear(const QRectF& box) const
{
    // With left 10 and width 200, unit x 0.5 lands at 110.
    const auto at = [&](QPointF unit) {
        return QPointF(box.left() + unit.x() * box.width(), box.top() + unit.y() * box.height());
    };
    QLinearGradient gradient(at(start), at(end));
    gradient.setStops(stops);
    return gradient;
}

} // namespace quorvik

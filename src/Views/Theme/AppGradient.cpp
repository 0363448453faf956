#include "Views/Theme/AppGradient.h"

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

QLinearGradient AppGradient::linear(const QRectF& box) const
{
    const auto at = [&](QPointF unit) {
        return QPointF(box.left() + unit.x() * box.width(), box.top() + unit.y() * box.height());
    };
    QLinearGradient gradient(at(start), at(end));
    gradient.setStops(stops);
    return gradient;
}

} // namespace quorvik

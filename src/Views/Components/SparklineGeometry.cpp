/*
 * Scales a series of numbers into points in a box and builds the paths drawn from them. `compute`
 * comes first; the line, the area and the newest point are all read from the points it stored, and
 * an empty series gives empty results throughout.
 */
#include "Views/Components/SparklineGeometry.h"

#include <algorithm>

namespace quorvik {

SparklineGeometry SparklineGeometry::compute(const QList<qreal>& values, QSizeF size)
{
    SparklineGeometry geometry;
    if (values.isEmpty())
        return geometry;
    // Needs the non-empty list checked above. Values 2, 4, 6 at height 10 have a span of 4 and
    // land at y 10, 5 and 0.
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    // A span this small (equal values) would divide by nothing.
    const qreal span = std::max(*hi - *lo, 0.0001);
    // A single value has no gap to divide the width by, so it sits at the left edge.
    const qreal step = values.size() > 1 ? size.width() / qreal(values.size() - 1) : 0;
    geometry.points.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        geometry.points << QPointF(step * qreal(i), size.height() - size.height() * ((values[i] - *lo) / span));
    return geometry;
}

std::array<qreal, 3> SparklineGeometry::guideLines(qreal height)
{
    return { 0.25 * height, 0.5 * height, 0.75 * height };
}

QPainterPath SparklineGeometry::line() const
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

QPainterPath SparklineGeometry::area(qreal height) const
{
    QPainterPath path = line();
    if (points.isEmpty())
        return path;
    // Down below the last point, back below the first, then up to the start.
    path.lineTo(points.last().x(), height);
    path.lineTo(points.first().x(), height);
    path.closeSubpath();
    return path;
}

std::optional<QPointF> SparklineGeometry::newest() const
{
    if (points.isEmpty())
        return std::nullopt;
    return points.last();
}

} // namespace quorvik

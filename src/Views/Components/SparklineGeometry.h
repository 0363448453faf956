#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <optional>

namespace quorvik {

// Where a sparkline's series lies in a box of `size` (y grows downwards): the largest
// value on the top edge, the smallest on the bottom, the points evenly apart from the
// left edge to the right one. Equal values lie on the bottom edge.
struct SparklineGeometry {
    QList<QPointF> points;

    static SparklineGeometry compute(const QList<qreal>& values, QSizeF size);
    // The three faint guide lines' heights, drawn whatever the values.
    static std::array<qreal, 3> guideLines(qreal height);

    // The open polyline through every point.
    QPainterPath line() const;
    // The polyline closed down to the bottom edge and back along it.
    QPainterPath area(qreal height) const;
    std::optional<QPointF> newest() const;
};

} // namespace quorvik

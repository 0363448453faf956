/*
 * Keeps the sparkline's points ready for QML. A setter that really changes the series or the size
 * recomputes the line and the area together and then sends one signal shared by all properties;
 * the getters only convert what is stored, apart from the guides, which are worked out from the
 * height on each read.
 */
#include "Views/Components/SparklinePath.h"

#include "Views/Components/SparklineGeometry.h"

namespace quorvik {

namespace {

// Takes every path element as a point, which holds for moves and straight lines; a curve's control
// points would come out as points too.
QList<QPointF> pointsOf(const QPainterPath& path)
{
    QList<QPointF> points;
    points.reserve(path.elementCount());
    for (int i = 0; i < path.elementCount(); ++i)
        points.append(path.elementAt(i));
    return points;
}

QVariantList variants(const QList<QPointF>& points)
{
    QVariantList list;
    list.reserve(points.size());
    for (const QPointF& point : points)
        list.append(point);
    return list;
}

} // namespace

SparklinePath::SparklinePath(QObject* parent)
    : QObject(parent)
{
}

void SparklinePath::setValues(const QList<qreal>& values)
{
    // An equal series returns early, so setting it again neither recomputes nor signals.
    if (values == m_values)
        return;
    m_values = values;
    recompute();
}

void SparklinePath::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    recompute();
}

void SparklinePath::setHeight(qreal height)
{
    if (height == m_height)
        return;
    m_height = height;
    recompute();
}

void SparklinePath::recompute()
{
    const SparklineGeometry geometry = SparklineGeometry::compute(m_values, QSizeF(m_width, m_height));
    m_line = pointsOf(geometry.line());
    m_area = pointsOf(geometry.area(m_height));
    emit changed();
}

QVariantList SparklinePath::line() const
{
    return variants(m_line);
}

QVariantList SparklinePath::area() const
{
    return variants(m_area);
}

bool SparklinePath::hasNewest() const
{
    return !m_line.isEmpty();
}

QPointF SparklinePath::newest() const
{
    // Without values this is (0, 0), which could also be a real point; `hasNewest` tells them
    // apart.
    return m_line.isEmpty() ? QPointF() : m_line.last();
}

QList<qreal> SparklinePath::guides() const
{
    const auto lines = SparklineGeometry::guideLines(m_height);
    return { lines.begin(), lines.end() };
}

} // namespace quorvik

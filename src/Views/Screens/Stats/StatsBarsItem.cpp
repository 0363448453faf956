#include "Views/Screens/Stats/StatsBarsItem.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvik {

namespace {

// A bar rounded at its top corners only: a rounded rectangle taller than the bar by the
// radius, cut at the bar's bottom, so the bottom corners come out square. The radius is
// held to half the taller shape's width and height, as a rounded rectangle holds it.
QPainterPath barShape(const QRectF& bar, qreal radius)
{
    const QRectF tall(bar.x(), bar.y(), bar.width(), bar.height() + radius);
    const qreal r = std::max(0.0, std::min({ radius, tall.width() / 2, tall.height() / 2 }));
    QPainterPath path;
    if (r <= 0) {
        path.addRect(bar);
        return path;
    }
    if (bar.height() < r) {
        // The cut runs through the top corners' arcs.
        path.addRoundedRect(tall, r, r);
        QPainterPath cut;
        cut.addRect(bar);
        return path.intersected(cut);
    }
    path.moveTo(bar.left(), bar.bottom());
    path.lineTo(bar.left(), bar.top() + r);
    path.arcTo(QRectF(bar.left(), bar.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(bar.right() - r, bar.top());
    path.arcTo(QRectF(bar.right() - 2 * r, bar.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(bar.right(), bar.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

StatsBarsItem::StatsBarsItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setOpaquePainting(false);
}

void StatsBarsItem::setBarList(const StatsBarList& bars)
{
    if (bars == m_bars)
        return;
    m_bars = bars;
    emit barsChanged();
    update();
}

template <typename Value> void StatsBarsItem::restyle(Value& field, const Value& value)
{
    if (field == value)
        return;
    field = value;
    emit drawingChanged();
    update();
}

void StatsBarsItem::setSpacing(qreal spacing)
{
    restyle(m_style.spacing, spacing);
}

void StatsBarsItem::setColor(const QColor& color)
{
    restyle(m_style.color, color);
}

void StatsBarsItem::setRadius(qreal radius)
{
    restyle(m_style.radius, radius);
}

void StatsBarsItem::setHighlight(const AppGradient& highlight)
{
    restyle(m_style.highlight, highlight);
}

QList<QRectF> StatsBarsItem::barRects(const QList<StatsBar>& bars, const QSizeF& size, qreal spacing)
{
    QList<QRectF> rects;
    if (bars.isEmpty())
        return rects;
    const qsizetype count = bars.size();
    const qreal width = std::max(0.0, (size.width() - spacing * qreal(count - 1)) / qreal(count));
    rects.reserve(count);
    qreal x = 0;
    for (const StatsBar& bar : bars) {
        const qreal height = std::max(0.0, bar.height);
        rects.append(QRectF(x, size.height() - height, width, height));
        x += width + spacing;
    }
    return rects;
}

QRectF StatsBarsItem::barRect(qsizetype index) const
{
    if (index < 0 || index >= bars().size())
        return {};
    return barRects(bars(), size(), m_style.spacing).at(index);
}

void StatsBarsItem::paintBars(QPainter& painter, const QList<StatsBar>& bars, const QSizeF& size, const Style& style)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QList<QRectF> rects = barRects(bars, size, style.spacing);
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const QRectF& rect = rects[i];
        if (rect.height() <= 0 || rect.width() <= 0)
            continue;
        if (bars[i].highlighted) {
            // The gradient runs corner to corner over the taller shape, as if uncut.
            painter.setBrush(style.highlight.linear(rect.adjusted(0, 0, 0, style.radius)));
        } else {
            QColor color = style.color;
            color.setAlphaF(float(color.alphaF() * std::clamp(bars[i].opacity, 0.0, 1.0)));
            painter.setBrush(color);
        }
        painter.drawPath(barShape(rect, style.radius));
    }
}

void StatsBarsItem::paint(QPainter* painter)
{
    paintBars(*painter, bars(), size(), m_style);
}

} // namespace quorvik

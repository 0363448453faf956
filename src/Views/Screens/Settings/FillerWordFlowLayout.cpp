#include "Views/Screens/Settings/FillerWordFlowLayout.h"

#include <algorithm>

namespace quorvik {

qreal FillerWordFlowLayout::measure(const QList<QSizeF>& sizes, qreal width, qreal spacing, qreal lineSpacing)
{
    qreal x = 0, y = 0, h = 0;
    for (const QSizeF& size : sizes) {
        if (x > 0 && x + spacing + size.width() > width) {
            y += h + lineSpacing;
            x = 0;
            h = 0;
        }
        h = std::max(h, size.height());
        x = x > 0 ? x + spacing + size.width() : size.width();
    }
    return y + h;
}

QList<QPointF> FillerWordFlowLayout::place(const QList<QSizeF>& sizes, qreal width, qreal spacing, qreal lineSpacing)
{
    QList<QPointF> out;
    out.reserve(sizes.size());
    qreal x = 0, y = 0, h = 0;
    for (const QSizeF& size : sizes) {
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += h + lineSpacing;
            h = 0;
        }
        out.append(QPointF(x, y));
        x += size.width() + spacing;
        h = std::max(h, size.height());
    }
    return out;
}

QVariantList FillerWordFlowLayout::sizes() const
{
    QVariantList out;
    for (const QSizeF& s : m_sizes)
        out << s;
    return out;
}

void FillerWordFlowLayout::setSizes(const QVariantList& sizes)
{
    QList<QSizeF> next;
    for (const QVariant& v : sizes)
        next << v.toSizeF();
    if (next == m_sizes)
        return;
    m_sizes = next;
    emit changed();
}

void FillerWordFlowLayout::setAvailableWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit changed();
}

QVariantList FillerWordFlowLayout::positions() const
{
    QVariantList out;
    for (const QPointF& p : place(m_sizes, m_width, m_spacing, m_lineSpacing))
        out << p;
    return out;
}

qreal FillerWordFlowLayout::contentHeight() const
{
    return measure(m_sizes, m_width, m_spacing, m_lineSpacing);
}

} // namespace quorvik

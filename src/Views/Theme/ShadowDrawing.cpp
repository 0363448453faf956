#include "Views/Theme/ShadowDrawing.h"

#include "Views/Theme/ShadowImage.h"

#include <QPainter>

namespace quorvik {

ShadowDrawing::ShadowDrawing(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void ShadowDrawing::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_image = {};
    emit shadowChanged();
    update();
}

void ShadowDrawing::setBlurRadius(qreal radius)
{
    if (qFuzzyCompare(radius + 1, m_blurRadius + 1))
        return;
    m_blurRadius = radius;
    m_image = {};
    emit shadowChanged();
    update();
}

void ShadowDrawing::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(radius + 1, m_cornerRadius + 1))
        return;
    m_cornerRadius = radius;
    m_image = {};
    emit shadowChanged();
    update();
}

int ShadowDrawing::margin() const
{
    return ShadowImage::margin(m_blurRadius);
}

void ShadowDrawing::paint(QPainter* painter)
{
    if (m_color.alpha() == 0)
        return;
    const QSizeF shape(width() - 2 * margin(), height() - 2 * margin());
    if (m_image.isNull() || shape != m_imageShape) {
        m_image = ShadowImage::rounded(shape, m_cornerRadius, m_blurRadius, m_color);
        m_imageShape = shape;
    }
    if (!m_image.isNull())
        painter->drawImage(QPointF(0, 0), m_image);
}

} // namespace quorvik

#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// Paints a drop shadow under a rounded shape: the item is the shape grown by `margin`
// on every side (CastShadow.qml places it), and the blurred image is made again only
// when the size, corner, colour or blur changes.
class ShadowDrawing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shadowChanged)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY shadowChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shadowChanged)
    Q_PROPERTY(int margin READ margin NOTIFY shadowChanged)
public:
    explicit ShadowDrawing(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    int margin() const;

    void paint(QPainter* painter) override;

signals:
    void shadowChanged();

private:
    QColor m_color = Qt::transparent;
    qreal m_blurRadius = 0;
    qreal m_cornerRadius = 0;
    QImage m_image;
    QSizeF m_imageShape;
};

} // namespace quorvik

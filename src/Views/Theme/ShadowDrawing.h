#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// Draws a drop shadow under a rounded shape: the item is the shape grown by `margin`
// on every side (CastShadow.qml places it). The shadow is a nine-patch of scene-graph
// image nodes over one blurred image shared by every shadow of the same corner, blur,
// colour and, along a side too short to stretch, length: a card that grows or shrinks
// moves the pieces and blurs nothing.
class ShadowDrawing : public QQuickItem {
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

signals:
    void shadowChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QColor m_color = Qt::transparent;
    qreal m_blurRadius = 0;
    qreal m_cornerRadius = 0;
};

} // namespace quorvik

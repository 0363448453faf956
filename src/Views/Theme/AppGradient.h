#pragma once

#include <QColor>
#include <QGradientStops>
#include <QLinearGradient>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// A linear gradient resolved for one appearance. `start` and `end` are in unit
// coordinates of the box it fills ((0, 0) top left, (1, 1) bottom right); QML reads the
// stops as `positions` and `colors`, in the same order.
struct AppGradient {
    Q_GADGET
    QML_VALUE_TYPE(appGradient)
    Q_PROPERTY(QPointF start MEMBER start)
    Q_PROPERTY(QPointF end MEMBER end)
    Q_PROPERTY(QVariantList positions READ positions)
    Q_PROPERTY(QVariantList colors READ colors)
public:
    QPointF start;
    QPointF end;
    QGradientStops stops;

    QVariantList positions() const;
    QVariantList colors() const;
    QLinearGradient linear(const QRectF& box) const;

    friend bool operator==(const AppGradient&, const AppGradient&) = default;
};

} // namespace quorvik

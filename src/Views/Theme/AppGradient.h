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
// stops as `positions` and `colors`, in the same order. The first three stops are also
// typed properties of their own (`position0`, `color0`, ...; past the last stop, the
// last again), and so are the coordinates (`startX`, ...): bindings reading those are
// compiled ahead of time, where the lists and the points go through JavaScript.
struct AppGradient {
    Q_GADGET
    QML_VALUE_TYPE(appGradient)
    Q_PROPERTY(QPointF start MEMBER start)
    Q_PROPERTY(QPointF end MEMBER end)
    Q_PROPERTY(QVariantList positions READ positions)
    Q_PROPERTY(QVariantList colors READ colors)
    Q_PROPERTY(qreal startX READ startX)
    Q_PROPERTY(qreal startY READ startY)
    Q_PROPERTY(qreal endX READ endX)
    Q_PROPERTY(qreal endY READ endY)
    Q_PROPERTY(qreal position0 READ position0)
    Q_PROPERTY(qreal position1 READ position1)
    Q_PROPERTY(qreal position2 READ position2)
    Q_PROPERTY(QColor color0 READ color0)
    Q_PROPERTY(QColor color1 READ color1)
    Q_PROPERTY(QColor color2 READ color2)
public:
    QPointF start;
    QPointF end;
    QGradientStops stops;

    QVariantList positions() const;
    QVariantList colors() const;
    qreal startX() const { return start.x(); }
    qreal startY() const { return start.y(); }
    qreal endX() const { return end.x(); }
    qreal endY() const { return end.y(); }
    qreal position0() const { return stop(0).first; }
    qreal position1() const { return stop(1).first; }
    qreal position2() const { return stop(2).first; }
    QColor color0() const { return stop(0).second; }
    QColor color1() const { return stop(1).second; }
    QColor color2() const { return stop(2).second; }
    // Stop `index`, or the last one past the end (a transparent stop at 0 when there
    // is none).
    QGradientStop stop(qsizetype index) const;
    QLinearGradient linear(const QRectF& box) const;

    friend bool operator==(const AppGradient&, const AppGradient&) = default;
};

} // namespace quorvik

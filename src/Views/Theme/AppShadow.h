#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// A drop shadow: its colour, blur radius and offset (positive y is downwards).
struct AppShadow {
    Q_GADGET
    QML_VALUE_TYPE(appShadow)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(qreal radius MEMBER radius)
    Q_PROPERTY(qreal x MEMBER x)
    Q_PROPERTY(qreal y MEMBER y)
public:
    QColor color;
    qreal radius = 0;
    qreal x = 0;
    qreal y = 0;

    friend bool operator==(const AppShadow&, const AppShadow&) = default;
};

} // namespace quorvik

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// One key of the first step's loop in one frame: its cap's label, how opaque and how
// large it is, and its offset from the pane's centre (applied after the scale).
struct KeycapLogoPose {
    Q_GADGET
    QML_VALUE_TYPE(keycapLogoPose)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(double opacity MEMBER opacity)
    Q_PROPERTY(double scale MEMBER scale)
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)
public:
    QString label;
    double opacity = 0;
    double scale = 0.6;
    double x = 0;
    double y = 0;

    bool operator==(const KeycapLogoPose&) const = default;
};

} // namespace quorvik

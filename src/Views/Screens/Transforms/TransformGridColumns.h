#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The Transforms grid's columns for a width: how many, and how wide each. The
// defaults are what the grid shows before its screen has a model.
struct TransformGridColumns {
    Q_GADGET
    QML_VALUE_TYPE(transformGridColumns)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(qreal width MEMBER width)
public:
    int count = 1;
    qreal width = 240;

    bool operator==(const TransformGridColumns&) const = default;
};

} // namespace quorvik

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// One cell of a details grid: a small label over its value, and the tooltip the value
// explains itself with (empty: none).
struct LabelledValue {
    Q_GADGET
    QML_VALUE_TYPE(labelledValue)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString tooltip MEMBER tooltip)
public:
    QString label;
    QString value;
    QString tooltip;

    bool operator==(const LabelledValue&) const = default;
};

} // namespace quorvik

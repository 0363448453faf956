#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// One choice of the Logs filter: a level pill (with the count of entries it keeps) or a
// tag chip (no count), and whether it is the one in force.
struct LogFilterChoice {
    Q_GADGET
    QML_VALUE_TYPE(logFilterChoice)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(bool active MEMBER active)
public:
    QString label;
    int count = 0;
    bool active = false;

    bool operator==(const LogFilterChoice&) const = default;
};

} // namespace quorvik

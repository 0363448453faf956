#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// One source row of the Ask answer card: what it reads, the host beside it, and the
// title its accessible name gives.
struct IndicatorAskSource {
    Q_GADGET
    QML_VALUE_TYPE(indicatorAskSource)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString host MEMBER host)
    Q_PROPERTY(QString title MEMBER title)
public:
    QString label;
    QString host;
    QString title;

    bool operator==(const IndicatorAskSource&) const = default;
};

} // namespace quorvik

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// One row of the microphone list as the page shows it: its texts, whether it has Select
// (and the id that stores) and is the one selected, whether it is the card's last, and
// whether it offers the system default instead (a saved device that is missing).
struct MicrophoneDeviceRow {
    Q_GADGET
    QML_VALUE_TYPE(microphoneDeviceRow)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool selectable MEMBER selectable)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(bool selected MEMBER selected)
    Q_PROPERTY(bool isLast MEMBER isLast)
    Q_PROPERTY(bool offersSystemDefault MEMBER offersSystemDefault)
public:
    QString label;
    QString subtitle;
    bool selectable = false;
    QString id;
    bool selected = false;
    bool isLast = false;
    bool offersSystemDefault = false;

    bool operator==(const MicrophoneDeviceRow&) const = default;
};

} // namespace quorvik

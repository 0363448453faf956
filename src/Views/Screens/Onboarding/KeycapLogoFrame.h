#pragma once

#include "Views/Screens/Onboarding/KeycapLogoPose.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// One frame of the first step's loop for the view: set `elapsed` (seconds since the
// pane was built) on each displayed frame and read the poses.
class KeycapLogoFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double elapsed READ elapsed WRITE setElapsed NOTIFY changed)
    Q_PROPERTY(double dotScale READ dotScale NOTIFY changed)
    // Each key's pose, in the targets' order.
    Q_PROPERTY(QList<quorvik::KeycapLogoPose> keys READ keys NOTIFY changed)
public:
    explicit KeycapLogoFrame(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    double elapsed() const { return m_elapsed; }
    void setElapsed(double seconds);
    double dotScale() const;

    QList<KeycapLogoPose> keys() const;

signals:
    void changed();

private:
    double m_elapsed = 0;
};

} // namespace quorvik

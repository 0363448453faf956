#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// One frame of the first step's loop for the view: set `elapsed` (seconds since the
// pane was built) on each displayed frame and read the poses.
class KeycapLogoFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double elapsed READ elapsed WRITE setElapsed NOTIFY changed)
    Q_PROPERTY(double dotScale READ dotScale NOTIFY changed)
    // One {label, opacity, scale, x, y} for each key, in the targets' order.
    Q_PROPERTY(QVariantList keys READ keys NOTIFY changed)
public:
    explicit KeycapLogoFrame(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    double elapsed() const { return m_elapsed; }
    void setElapsed(double seconds);
    double dotScale() const;

    QVariantList keys() const;

signals:
    void changed();

private:
    double m_elapsed = 0;
};

} // namespace quorvik

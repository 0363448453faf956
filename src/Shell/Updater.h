#pragma once

#include <QObject>

namespace quorvik {

// The program's software-update mechanism: whether a check can start now, and a check
// the user asked for. What a check shows is the updater's own business.
class Updater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Updater() override = default;

    virtual bool canCheckForUpdates() const = 0;
    // Starts a check and returns at once.
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged(bool canCheck);
};

} // namespace quorvik

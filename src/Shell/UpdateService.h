#pragma once

#include "Shell/Updater.h"

#include <QObject>

namespace quorvik {

// The About screen's view of the updater: `canCheckForUpdates` follows the updater,
// each value delivered on a later turn of the main loop (so it is false right after
// construction), and a check the user asked for. Main thread only.
class UpdateService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    explicit UpdateService(Updater& updater, QObject* parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheck; }
    Q_INVOKABLE void checkForUpdates();

signals:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void deliver(bool canCheck);

    Updater& m_updater;
    bool m_canCheck = false;
};

} // namespace quorvik

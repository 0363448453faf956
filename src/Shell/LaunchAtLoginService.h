#pragma once

#include "Shell/LoginItem.h"

#include <QObject>

namespace quorvik {

// Whether the program starts at login. The system's login item is the only record:
// `isEnabled` is always what the system reports, read back after every change rather
// than assumed from the request. Main thread only.
class LaunchAtLoginService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
public:
    explicit LaunchAtLoginService(LoginItem& item, QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    // Registers or unregisters the login item; failures are logged, never returned.
    Q_INVOKABLE void setEnabled(bool enabled);
    // Reads the system's state into `isEnabled`.
    void refresh();

signals:
    void isEnabledChanged(bool enabled);

private:
    LoginItem& m_item;
    bool m_isEnabled = false;
};

} // namespace quorvik

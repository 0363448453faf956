#pragma once

#include <QDateTime>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

namespace quorvik {

// The application object: owns the tray icon and its menu for the life of the process.
class QuorvikApp : public QObject {
    Q_OBJECT
public:
    explicit QuorvikApp(QObject* parent = nullptr);
    ~QuorvikApp() override;

    QDateTime processStartDate() const { return m_processStartDate; }
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    QMenu* menu() const { return m_menu.get(); }

private:
    QDateTime m_processStartDate;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};

} // namespace quorvik

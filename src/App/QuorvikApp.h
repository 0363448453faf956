#pragma once

#include "App/BluetoothNoticeViewHost.h"
#include "App/FirstRunTrigger.h"
#include "App/IndicatorViewHost.h"
#include "App/QtWindowHost.h"
#include "App/ServiceContainer.h"
#include "App/TrayMenu.h"
#include "Utilities/ContinuousClock.h"
#include "Views/Window/NavigationModel.h"
#include "Views/Window/PipelineStateSource.h"

#include <QDateTime>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

namespace quorvik {

class UserDefaults;

// The application object: builds the service container once, installs the window
// router and shows the tray icon with its menu, all for the life of the process.
class QuorvikApp : public QObject {
    Q_OBJECT
public:
    // `defaults` must outlive the application object.
    QuorvikApp(PlatformRoles roles, UserDefaults& defaults, QObject* parent = nullptr);
    ~QuorvikApp() override;

    // When the process started (UTC); the window shows the time since.
    QDateTime processStartDate() const { return m_processStartDate; }
    ServiceContainer& container() const { return *m_container; }
    // The pipeline's state as the main window reads it (idle until the pipeline is wired).
    PipelineStateSource& pipelineState() const { return *m_pipelineState; }
    QtWindowHost& windowHost() const { return *m_windowHost; }
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    QMenu* menu() const { return m_menu.get(); }
    FirstRunTrigger& firstRun() const { return *m_firstRun; }
    // None until the event loop's first turn.
    IndicatorViewHost* indicatorView() const { return m_indicatorView.get(); }
    BluetoothNoticeViewHost& bluetoothNoticeView() const { return *m_bluetoothNoticeView; }

private:
    std::unique_ptr<QWindow> makeMainWindow();

    const QDateTime m_processStartDate;
    // The same moment on the continuous clock, for the uptime the window shows.
    const ContinuousInstant m_processStart;
    std::unique_ptr<ServiceContainer> m_container;
    std::unique_ptr<IndicatorViewHost> m_indicatorView;
    std::unique_ptr<BluetoothNoticeViewHost> m_bluetoothNoticeView;
    std::unique_ptr<PipelineStateSource> m_pipelineState;
    std::unique_ptr<QtWindowHost> m_windowHost;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<TrayMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    // The route the main window showed last, for the next window after a close.
    std::optional<NavigationModel::Route> m_lastRoute;
    std::unique_ptr<FirstRunTrigger> m_firstRun;
};

} // namespace quorvik

#pragma once

#include "Platform/Workspace.h"
#include "Shell/MicPermission.h"
#include "Shell/PermissionStatus.h"
#include "Utilities/ContinuousTimer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace quorvik {

// The one place the program reads where its two permissions stand: the microphone
// (every capture) and accessibility (global keys and synthetic keystrokes; on Linux an
// X11 session with XTest and XInput2). Refreshed when the program becomes active, on
// demand, and once a second while polling runs (the onboarding overlay turns it on).
// Main thread only.
class PermissionsService : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvik::PermissionStatus microphone READ microphone NOTIFY microphoneChanged)
    Q_PROPERTY(quorvik::PermissionStatus accessibility READ accessibility NOTIFY accessibilityChanged)
    Q_PROPERTY(bool allGranted READ allGranted NOTIFY accessibilityChanged)
    Q_PROPERTY(QString settingsGuidance READ settingsGuidance NOTIFY settingsGuidanceChanged)
public:
    struct Providers {
        // Both run on the main thread. An empty microphone provider reads the
        // microphone request's own system status.
        std::function<PermissionStatus()> microphoneStatus;
        std::function<PermissionStatus()> accessibilityStatus;
        // What the system offers to let the program in (on Linux: switching the
        // AT-SPI bus on, as assistive tools do); may be empty.
        std::function<void()> promptAccessibility;
    };

    // `pollTimer` paces the polling loop (a real ContinuousTimer when none is given).
    PermissionsService(Providers providers, MicPermission& micPermission, Workspace& workspace,
        std::unique_ptr<ContinuousTimer> pollTimer = nullptr, QObject* parent = nullptr);
    ~PermissionsService() override;

    PermissionStatus microphone() const { return m_microphone; }
    PermissionStatus accessibility() const { return m_accessibility; }
    // Accessibility alone: the microphone takes no part.
    bool allGranted() const { return m_accessibility == PermissionStatus::granted; }
    // What the user should do when the program could not open the settings for them;
    // empty otherwise.
    QString settingsGuidance() const { return m_settingsGuidance; }
    bool isPolling() const { return m_polling; }

    // Re-reads both providers and publishes what changed.
    Q_INVOKABLE void refreshNow();
    // refreshNow() for callers in coroutines.
    QCoro::Task<> refresh();
    // Asks for the microphone when it was never decided, else sends the user to the
    // settings when it was refused.
    QCoro::Task<> requestMicrophone();
    // True when a settings program started; otherwise the guidance says where to go.
    Q_INVOKABLE bool openMicrophoneSettings();
    Q_INVOKABLE void openAccessibilitySettings();
    Q_INVOKABLE void startPolling();
    Q_INVOKABLE void stopPolling();

    static PermissionStatus fromSystemStatus(MicrophoneAccess::Status status);

    static const QString microphoneGuidance;
    static const QString accessibilityGuidance;
    static const QString accessibilitySessionGuidance;

signals:
    void microphoneChanged(quorvik::PermissionStatus status);
    void accessibilityChanged(quorvik::PermissionStatus status);
    void settingsGuidanceChanged();

private:
    bool openPane(Workspace::SettingsPane pane);
    void setMicrophone(PermissionStatus status);
    void setSettingsGuidance(const QString& text);
    void pollPass();

    Providers m_providers;
    MicPermission& m_micPermission;
    Workspace& m_workspace;
    std::unique_ptr<ContinuousTimer> m_pollTimer;
    PermissionStatus m_microphone = PermissionStatus::unknown;
    PermissionStatus m_accessibility = PermissionStatus::unknown;
    QString m_settingsGuidance;
    bool m_polling = false;
};

} // namespace quorvik

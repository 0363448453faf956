/*
 * Caches where the microphone and accessibility permissions stand and signals changes. Readings
 * come from the provider functions through refreshNow, which runs on demand, when the application
 * becomes active and from pollPass. requestMicrophone either awaits MicPermission and stores its
 * answer, or rereads and opens the settings after a refusal. The settings methods publish a
 * guidance text when opening a pane does not settle the matter.
 */
#include "Shell/PermissionsService.h"

#include "Logging/Logger.h"

#include <QGuiApplication>
#include <QPointer>

namespace quorvik {

namespace {

const Logger& permissionsLog()
{
    static const Logger logger(LogCategory::permissions);
    return logger;
}

constexpr std::chrono::seconds pollInterval { 1 };

} // namespace

const QString PermissionsService::microphoneGuidance = QStringLiteral(
    "Open your desktop's sound settings, choose a microphone as the input device and make sure it isn't muted.");
const QString PermissionsService::accessibilityGuidance
    = QStringLiteral("Open your desktop's accessibility settings and turn on assistive technologies.");
const QString PermissionsService::accessibilitySessionGuidance
    = QStringLiteral("Quorvik's shortcuts and pasting need an X11 session with the XTest and XInput extensions. "
                     "Log out, choose an X11 (Xorg) session at the login screen and start Quorvik again.");

PermissionsService::PermissionsService(Providers providers, MicPermission& micPermission, Workspace& workspace,
    std::unique_ptr<ContinuousTimer> pollTimer, QObject* parent)
    : QObject(parent)
    , m_providers(std::move(providers))
    , m_micPermission(micPermission)
    , m_workspace(workspace)
    , m_pollTimer(pollTimer ? std::move(pollTimer) : std::make_unique<ContinuousTimer>())
{
    // Both status providers are filled in here because refreshNow calls them unchecked, and
    // calling an empty std::function throws. promptAccessibility may stay empty and is tested
    // before its call.
    if (!m_providers.microphoneStatus) {
        // The lambda keeps a plain pointer, so the MicPermission must outlive this service.
        MicPermission* mic = &m_micPermission;
        m_providers.microphoneStatus = [mic] { return fromSystemStatus(mic->access().status()); };
    }
    if (!m_providers.accessibilityStatus)
        m_providers.accessibilityStatus = [] { return PermissionStatus::denied; };

    // Observers attached later see the true state from the start.
    m_microphone = m_providers.microphoneStatus();
    m_accessibility = m_providers.accessibilityStatus();

    connect(m_pollTimer.get(), &ContinuousTimer::timeout, this, &PermissionsService::pollPass);
    // The cast gives null without a GUI application, for instance under a plain QCoreApplication;
    // activation then triggers no refresh.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshNow();
        });
    }
}

PermissionsService::~PermissionsService() = default;

PermissionStatus PermissionsService::fromSystemStatus(MicrophoneAccess::Status status)
{
    switch (status) {
    case MicrophoneAccess::Status::notDetermined:
        return PermissionStatus::unknown;
    case MicrophoneAccess::Status::restricted:
    case MicrophoneAccess::Status::denied:
        return PermissionStatus::denied;
    case MicrophoneAccess::Status::authorized:
        return PermissionStatus::granted;
    }
    return PermissionStatus::unknown;
}

void PermissionsService::refreshNow()
{
    // Both are read before either signal goes out, and each field is stored before its own signal,
    // so a receiver that asks back gets the new value.
    const PermissionStatus mic = m_providers.microphoneStatus();
    const PermissionStatus ax = m_providers.accessibilityStatus();
    if (mic != m_microphone) {
        m_microphone = mic;
        emit microphoneChanged(mic);
    }
    if (ax != m_accessibility) {
        m_accessibility = ax;
        emit accessibilityChanged(ax);
    }
}

QCoro::Task<> PermissionsService::refresh()
{
    refreshNow();
    co_return;
}

// Unlike refreshNow, this emits even when the status stays the same, so every answered request is
// announced.
void PermissionsService::setMicrophone(PermissionStatus status)
{
    m_microphone = status;
    emit microphoneChanged(status);
}

QCoro::Task<> PermissionsService::requestMicrophone()
{
    using Status = MicrophoneAccess::Status;
    const Status status = m_micPermission.access().status();
    // Only an undecided status leads to a request; the status is read before the wait and decides
    // the whole path.
    if (status == Status::notDetermined) {
        QPointer<PermissionsService> self(this);
        const bool granted = co_await m_micPermission.requestAccessOnce();
        // The service may be destroyed while the user decides, so no member is touched before this
        // check.
        if (!self)
            co_return;
        setMicrophone(granted ? PermissionStatus::granted : PermissionStatus::denied);
        permissionsLog().info("Microphone request result: %1", granted ? "granted" : "denied");
        co_return;
    }
    // Publishes the current status first, so an authorised microphone needs nothing more and a
    // refused one is shown as denied before the settings open.
    refreshNow();
    if (status == Status::denied || status == Status::restricted) {
        permissionsLog().info("Microphone previously denied; opening Settings");
        if (!openPane(Workspace::SettingsPane::microphone))
            setSettingsGuidance(microphoneGuidance);
    }
}

bool PermissionsService::openMicrophoneSettings()
{
    permissionsLog().info("Opening Settings → Microphone");
    const bool opened = openPane(Workspace::SettingsPane::microphone);
    // Success passes an empty text, which clears the advice left by an earlier failed attempt.
    setSettingsGuidance(opened ? QString() : microphoneGuidance);
    return opened;
}

void PermissionsService::openAccessibilitySettings()
{
    permissionsLog().info("Opening Accessibility settings");
    // Runs before the status is read below, so a change the prompt makes at once already counts
    // when the guidance is chosen.
    if (m_providers.promptAccessibility)
        m_providers.promptAccessibility();
    const bool opened = openPane(Workspace::SettingsPane::accessibility);
    // No settings pane can give the program an X11 session: say what will.
    if (m_providers.accessibilityStatus() != PermissionStatus::granted)
        setSettingsGuidance(accessibilitySessionGuidance);
    else
        setSettingsGuidance(opened ? QString() : accessibilityGuidance);
}

bool PermissionsService::openPane(Workspace::SettingsPane pane)
{
    return m_workspace.openSettingsPane(pane);
}

void PermissionsService::setSettingsGuidance(const QString& text)
{
    if (text == m_settingsGuidance)
        return;
    m_settingsGuidance = text;
    emit settingsGuidanceChanged();
}

void PermissionsService::startPolling()
{
    if (m_polling)
        return;
    permissionsLog().info("Starting permissions polling");
    // Set before the first pass, which would otherwise return at its own check and never start the
    // timer.
    m_polling = true;
    pollPass();
}

void PermissionsService::stopPolling()
{
    if (!m_polling)
        return;
    permissionsLog().info("Stopping permissions polling");
    m_polling = false;
    m_pollTimer->stop();
}

void PermissionsService::pollPass()
{
    // A timeout that arrives after stopPolling ends here, without a reading or a new timer.
    if (!m_polling)
        return;
    refreshNow();
    // Each pass arms the timer for the next one, so the providers are read first and the interval
    // starts afterwards.
    m_pollTimer->start(pollInterval);
}

} // namespace quorvik

/*
 * Derives the onboarding page's texts and button labels from the permissions service and the
 * stored onboarding keys. No status is cached: each getter reads its source when called, and
 * start() relays the sources' signals as the one changed() that the properties share. The actions
 * return nothing to the page; what they alter comes back through those same signals. Without a
 * service or a store, the getters fall back to fixed values and the permission actions do nothing.
 */
#include "Views/Screens/Settings/OnboardingSettings.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Shell/PermissionsService.h"
#include "Utilities/FireAndForget.h"

#include <algorithm>

namespace quorvik {

OnboardingSettings::OnboardingSettings(QObject* parent)
    : ScreenModel(parent)
{
}

OnboardingSettings::OnboardingSettings(
    PermissionsService* permissions, UserDefaults* defaults, std::function<void()> onOpenOnboarding, QObject* parent)
    : ScreenModel(parent)
{
    start(permissions, defaults, std::move(onOpenOnboarding));
}

void OnboardingSettings::build(const WindowServices& window)
{
    start(window.services().permissions, window.services().defaults, window.onboarding().open);
}

void OnboardingSettings::start(
    PermissionsService* permissions, UserDefaults* defaults, std::function<void()> onOpenOnboarding)
{
    m_permissions = permissions;
    m_defaults = defaults;
    m_onOpenOnboarding = std::move(onOpenOnboarding);
    if (m_permissions) {
        connect(m_permissions, &PermissionsService::microphoneChanged, this, &OnboardingSettings::changed);
        connect(m_permissions, &PermissionsService::accessibilityChanged, this, &OnboardingSettings::changed);
        connect(m_permissions, &PermissionsService::settingsGuidanceChanged, this, &OnboardingSettings::changed);
    }
    if (m_defaults)
        connect(m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
            // These are the two keys the setup texts are made from; other keys cause no re-read.
            if (key == SettingsKeys::onboardingSkipped || key == SettingsKeys::onboardingResumeStep)
                emit changed();
        });
}

bool OnboardingSettings::wasSkipped() const
{
    return m_defaults && m_defaults->boolValue(SettingsKeys::onboardingSkipped, false);
}

qint64 OnboardingSettings::resumeStep() const
{
    // A step that was never stored counts as 0, which setupDetail() shows as step 1.
    return m_defaults ? m_defaults->integerValue(SettingsKeys::onboardingResumeStep).value_or(0) : 0;
}

QString OnboardingSettings::setupTitle() const
{
    return wasSkipped() ? QStringLiteral("Finish setting up quorvik") : QStringLiteral("Learn the quorvik workflow");
}

QString OnboardingSettings::setupButton() const
{
    return wasSkipped() ? QStringLiteral("Continue onboarding") : QStringLiteral("Open onboarding");
}

QString OnboardingSettings::setupDetail(bool wasSkipped, qint64 resumeStep)
{
    if (!wasSkipped)
        return QStringLiteral("six-step walkthrough");
    // The stored step counts from 0 and the text from 1. The clamp keeps a stray value within the
    // six steps: 2 gives "step 3 of 6", 9 is cut to 5 and gives "step 6 of 6", and -1 gives "step
    // 1 of 6".
    return QStringLiteral("resume at step %1 of 6").arg(std::clamp<qint64>(resumeStep, 0, 5) + 1);
}

QString OnboardingSettings::chipText(PermissionStatus status)
{
    // There is no default label, so a compiler that checks switches over enums can report a status
    // added later. A value that matches no case gets an empty chip.
    switch (status) {
    case PermissionStatus::unknown:
        return QStringLiteral("not requested");
    case PermissionStatus::granted:
        return QStringLiteral("granted");
    case PermissionStatus::denied:
        return QStringLiteral("needs access");
    }
    return {};
}

PermissionStatus OnboardingSettings::microphone() const
{
    // Without the service the microphone reads as not requested, while accessibility() below reads
    // as denied, so the chips say "not requested" and "needs access".
    return m_permissions ? m_permissions->microphone() : PermissionStatus::unknown;
}

PermissionStatus OnboardingSettings::accessibility() const
{
    return m_permissions ? m_permissions->accessibility() : PermissionStatus::denied;
}

QString OnboardingSettings::microphoneButton() const
{
    // Splits on the same status as microphoneAction(), so label and action agree; change both
    // together. Granted and denied both lead to the settings.
    return microphone() == PermissionStatus::unknown ? QStringLiteral("Request") : QStringLiteral("Open Settings");
}

QString OnboardingSettings::accessibilityButton() const
{
    return accessibility() == PermissionStatus::granted ? QString() : QStringLiteral("Open Settings");
}

QString OnboardingSettings::guidance() const
{
    return m_permissions ? m_permissions->settingsGuidance() : QString();
}

void OnboardingSettings::refreshNow()
{
    if (m_permissions)
        m_permissions->refreshNow();
}

void OnboardingSettings::openOnboarding()
{
    // Runs a local copy, because opening the onboarding may take this page away, and the member
    // function object with it, while the call is still running.
    const std::function<void()> open = m_onOpenOnboarding;
    if (open)
        open();
}

void OnboardingSettings::microphoneAction()
{
    if (!m_permissions)
        return;
    // Decided by the status at the time of the click; the request runs to its end even
    // when the page goes, and its outcome comes back as the published status.
    if (m_permissions->microphone() == PermissionStatus::unknown)
        fireAndForget(m_permissions->requestMicrophone());
    else
        m_permissions->openMicrophoneSettings();
}

void OnboardingSettings::accessibilityAction()
{
    // Unlike the microphone there is no request to make first, so this opens the settings whatever
    // the status is.
    if (m_permissions)
        m_permissions->openAccessibilitySettings();
}

} // namespace quorvik

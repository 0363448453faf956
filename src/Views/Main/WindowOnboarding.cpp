/*
 * Combines three stored values (completed, skipped, resume step) with two flags kept only in
 * memory: whether the walkthrough is shown and whether the reminder was dismissed. The two end
 * methods write the stored values, and the defaults' change signal comes back as changed(), so QML
 * reads the reminder and the step again. Without defaults nothing is stored, and onboarding reads
 * as neither completed nor skipped.
 */
#include "Views/Main/WindowOnboarding.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"

#include <algorithm>

namespace quorvik {

WindowOnboarding::WindowOnboarding(UserDefaults* defaults, NavigationModel* nav, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_nav(nav)
{
    if (m_defaults)
        connect(m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
            // Other settings share this signal, so keys that cannot affect the walkthrough are
            // filtered out.
            if (stores(key))
                emit changed();
        });
}

int WindowOnboarding::clampStep(int step)
{
    return std::clamp(step, 0, 5);
}

bool WindowOnboarding::stores(const QString& key)
{
    return key == SettingsKeys::onboardingCompleted || key == SettingsKeys::onboardingSkipped
        || key == SettingsKeys::onboardingResumeStep;
}

bool WindowOnboarding::completed() const
{
    return m_defaults && m_defaults->boolValue(SettingsKeys::onboardingCompleted, false);
}

void WindowOnboarding::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

bool WindowOnboarding::skipped() const
{
    return m_defaults && m_defaults->boolValue(SettingsKeys::onboardingSkipped, false);
}

bool WindowOnboarding::reminderShown() const
{
    return skipped() && !m_reminderDismissed;
}

int WindowOnboarding::resumeStep() const
{
    if (!skipped())
        return 0;
    // skipped() is true only with defaults present, so the pointer needs no check of its own here.
    const qint64 stored = m_defaults->integerValue(SettingsKeys::onboardingResumeStep).value_or(0);
    // Clamped as 64 bits before narrowing: a stored 4294967297 gives 5, where narrowing first
    // would give 1.
    return static_cast<int>(std::clamp<qint64>(stored, 0, 5));
}

void WindowOnboarding::endInGate(OnboardingDismissal dismissal)
{
    if (!m_defaults)
        return;
    if (dismissal.kind == OnboardingDismissal::Kind::skipped) {
        m_defaults->setValue(SettingsKeys::onboardingSkipped, true);
        m_defaults->setValue(SettingsKeys::onboardingResumeStep, clampStep(dismissal.step));
    } else {
        m_defaults->setValue(SettingsKeys::onboardingSkipped, false);
        m_defaults->setValue(SettingsKeys::onboardingResumeStep, 0);
    }
    // Last, so the phase moves on with the other two values already in place.
    m_defaults->setValue(SettingsKeys::onboardingCompleted, true);
}

// A skip over the ready layout moves the resume step only if onboarding already counts as skipped.
// Otherwise it leaves the skip values alone, so reopening a finished walkthrough and leaving it
// early brings up no reminder.
void WindowOnboarding::endInReady(OnboardingDismissal dismissal)
{
    if (!m_defaults)
        return;
    m_defaults->setValue(SettingsKeys::onboardingCompleted, true);
    if (dismissal.kind == OnboardingDismissal::Kind::finished) {
        m_defaults->setValue(SettingsKeys::onboardingSkipped, false);
        m_defaults->setValue(SettingsKeys::onboardingResumeStep, 0);
        m_reminderDismissed = false;
        // The dismissal flag is not a stored value, so no defaults signal reports its reset.
        emit changed();
    } else if (skipped()) {
        m_defaults->setValue(SettingsKeys::onboardingResumeStep, clampStep(dismissal.step));
    }
}

void WindowOnboarding::openFromSettings()
{
    m_nav->setSettingsPopoverOpen(false);
    setShown(true);
}

void WindowOnboarding::continueSetup()
{
    m_nav->openSettings(NavigationModel::Route::onboarding);
}

void WindowOnboarding::dismissReminder()
{
    if (m_reminderDismissed)
        return;
    m_reminderDismissed = true;
    emit changed();
}

} // namespace quorvik

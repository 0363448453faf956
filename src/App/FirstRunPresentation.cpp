/*
 * Reduces four start-up flags to a single outcome, fixed at construction, from which both the log
 * text and the window to open are derived.
 */
#include "App/FirstRunPresentation.h"

#include "Shell/QuorvikAppDelegate.h"

namespace quorvik {

FirstRunPresentation::FirstRunPresentation(
    bool isSignedIn, bool onboardingCompleted, bool onboardingSkipped, bool permissionsGranted)
{
    // The first match wins, so the order is the priority. Signed in, onboarded and skipped gives
    // homeReminder even when permissions are missing.
    if (!isSignedIn)
        value = Case::signInGate;
    else if (!onboardingCompleted)
        value = Case::onboardingGate;
    else if (onboardingSkipped)
        value = Case::homeReminder;
    else if (!permissionsGranted)
        value = Case::settingsOnboarding;
    else
        value = Case::stayInMenuBar;
}

QString FirstRunPresentation::logLine() const
{
    switch (value) {
    case Case::signInGate:
        return QStringLiteral("First run: signed out — opening main window to Sign In gate");
    case Case::onboardingGate:
        return QStringLiteral("First run: signed in, not onboarded — opening onboarding gate");
    case Case::homeReminder:
        return QStringLiteral("First run: onboarding skipped — showing Home reminder");
    case Case::settingsOnboarding:
        return QStringLiteral("First run: onboarded but permissions missing — opening Settings onboarding");
    case Case::stayInMenuBar:
        break;
    }
    // Staying in the menu bar gives an empty string.
    return {};
}

void FirstRunPresentation::present() const
{
    switch (value) {
    // These three open the same window and pass no hint of which case applied; only
    // settingsOnboarding names a route.
    case Case::signInGate:
    case Case::onboardingGate:
    case Case::homeReminder:
        QuorvikAppDelegate::openMainWindow();
        break;
    case Case::settingsOnboarding:
        QuorvikAppDelegate::openRoute(QStringLiteral("onboarding"));
        break;
    case Case::stayInMenuBar:
        break;
    }
}

} // namespace quorvik

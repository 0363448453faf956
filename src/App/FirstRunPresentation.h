#pragma once

#include <QString>

namespace quorvik {

// What the first launch check decides: the first row that matches wins.
//
//   signed in | onboarding completed | onboarding skipped | accessibility | outcome
//   no        | any                  | any                | any           | signInGate
//   yes       | no                   | any                | any           | onboardingGate
//   yes       | yes                  | yes                | any           | homeReminder
//   yes       | yes                  | no                 | not granted   | settingsOnboarding
//   yes       | yes                  | no                 | granted       | stayInMenuBar
struct FirstRunPresentation {
    enum class Case { signInGate, onboardingGate, homeReminder, settingsOnboarding, stayInMenuBar };

    Case value = Case::stayInMenuBar;

    FirstRunPresentation(bool isSignedIn, bool onboardingCompleted, bool onboardingSkipped, bool permissionsGranted);

    // The info line written before acting; empty for stayInMenuBar, which says nothing.
    QString logLine() const;
    // Brings the main window forward (rows 1 to 3) or opens the onboarding route (row
    // 4); nothing for the last row.
    void present() const;

    bool operator==(const FirstRunPresentation&) const = default;
};

} // namespace quorvik

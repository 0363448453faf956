#pragma once

#include "Views/Window/NavigationModel.h"
#include "Views/Window/OnboardingDismissal.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

class UserDefaults;

// The onboarding walkthrough as the main window presents it: whether it shows over the
// ready layout, the reminder a skip leaves (in the title bar and on Home) until it is
// dismissed, the step a reopened walkthrough resumes at, and what each way it ends
// stores. Whether it ends in the first-run gate or over the ready layout is the
// window's to say. Main thread only.
class WindowOnboarding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(bool reminderShown READ reminderShown NOTIFY changed)
    Q_PROPERTY(int resumeStep READ resumeStep NOTIFY changed)
public:
    WindowOnboarding(UserDefaults* defaults, NavigationModel* nav, QObject* parent = nullptr);

    static int clampStep(int step);
    // Whether `key` is one of the stored values the walkthrough's end writes.
    static bool stores(const QString& key);

    bool completed() const;
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    bool reminderDismissed() const { return m_reminderDismissed; }
    // Onboarding was skipped and the reminder not dismissed since the window opened.
    bool reminderShown() const;
    // Where a reopened walkthrough starts: the stored step (clamped) after a skip, else 0.
    int resumeStep() const;

    // How onboarding ended in the gate (every skip marks it skipped) and over the ready
    // layout (a skip counts only when it was skipped before).
    void endInGate(OnboardingDismissal dismissal);
    void endInReady(OnboardingDismissal dismissal);

    // Closes the popover and shows the walkthrough over the ready layout.
    Q_INVOKABLE void openFromSettings();
    Q_INVOKABLE void continueSetup();
    Q_INVOKABLE void dismissReminder();

signals:
    void shownChanged();
    // A stored value or the reminder's dismissal changed.
    void changed();

private:
    bool skipped() const;

    UserDefaults* m_defaults;
    NavigationModel* m_nav;
    bool m_shown = false;
    bool m_reminderDismissed = false;
};

} // namespace quorvik

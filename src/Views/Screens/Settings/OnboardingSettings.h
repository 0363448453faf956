#pragma once

#include "Shell/PermissionStatus.h"
#include "Views/Window/ScreenModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorvik {

class PermissionsService;
class UserDefaults;

// The Onboarding page: the walkthrough offered again (or its continuation after a
// skip, with the step it resumes at), and the microphone and accessibility
// permissions with their live status and an action each; what the desktop said when
// its settings could not be opened shows under them. The statuses are refreshed each
// time the page is shown. Main thread only.
class OnboardingSettings : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool wasSkipped READ wasSkipped NOTIFY changed)
    Q_PROPERTY(QString setupTitle READ setupTitle NOTIFY changed)
    Q_PROPERTY(QString setupButton READ setupButton NOTIFY changed)
    Q_PROPERTY(QString setupDetail READ setupDetail NOTIFY changed)
    Q_PROPERTY(QString microphoneChip READ microphoneChip NOTIFY changed)
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY changed)
    Q_PROPERTY(QString microphoneButton READ microphoneButton NOTIFY changed)
    Q_PROPERTY(QString accessibilityChip READ accessibilityChip NOTIFY changed)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY changed)
    Q_PROPERTY(QString accessibilityButton READ accessibilityButton NOTIFY changed)
    Q_PROPERTY(QString guidance READ guidance NOTIFY changed)
public:
    // `permissions` and `defaults` outlive the page and may be null.
    // Made by the page's QML over its window's services.
    explicit OnboardingSettings(QObject* parent = nullptr);
    OnboardingSettings(PermissionsService* permissions, UserDefaults* defaults, std::function<void()> onOpenOnboarding,
        QObject* parent = nullptr);

    bool wasSkipped() const;
    qint64 resumeStep() const;
    QString setupTitle() const;
    QString setupButton() const;
    QString setupDetail() const { return setupDetail(wasSkipped(), resumeStep()); }
    QString microphoneChip() const { return chipText(microphone()); }
    bool microphoneGranted() const { return microphone() == PermissionStatus::granted; }
    QString microphoneButton() const;
    QString accessibilityChip() const { return chipText(accessibility()); }
    bool accessibilityGranted() const { return accessibility() == PermissionStatus::granted; }
    // Empty: no button.
    QString accessibilityButton() const;
    QString guidance() const;

    // The rules, by value.
    static QString setupDetail(bool wasSkipped, qint64 resumeStep);
    static QString chipText(PermissionStatus status);

    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void openOnboarding();
    // Asks for the microphone while it was never asked, else opens its settings.
    Q_INVOKABLE void microphoneAction();
    Q_INVOKABLE void accessibilityAction();

signals:
    void changed();

private:
    void build(const WindowServices& window) override;
    void start(PermissionsService* permissions, UserDefaults* defaults, std::function<void()> onOpenOnboarding);
    PermissionStatus microphone() const;
    PermissionStatus accessibility() const;

    QPointer<PermissionsService> m_permissions;
    UserDefaults* m_defaults = nullptr;
    std::function<void()> m_onOpenOnboarding;
};

} // namespace quorvik

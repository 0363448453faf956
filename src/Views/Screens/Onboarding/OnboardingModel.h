#pragma once

#include "Config/AppConstants.h"
#include "Views/Screens/Onboarding/BindingPreviewModel.h"
#include "Views/Screens/Onboarding/MicCheckModel.h"
#include "Views/Screens/Onboarding/OnboardingPrivacyRow.h"
#include "Views/Screens/Onboarding/OnboardingStepTexts.h"
#include "Views/Window/OnboardingDismissal.h"
#include "Views/Window/ScreenModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace quorvik {

class HotkeyService;
class MicLevelMeter;
class PermissionsService;
class UserDefaults;

// The onboarding walkthrough's rules: six steps from what the program does to the
// closing page, the step label, the rail and the footer, how it ends, and what it
// changes while it is on screen (permission polling runs, the record hotkey and the Ask
// gesture are held off so the shortcut step can be tried safely). The panes are built
// by the view, one per shown step. Main thread only.
class OnboardingModel : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(int totalSteps READ totalSteps CONSTANT)
    Q_PROPERTY(QString stepLabel READ stepLabel NOTIFY stepChanged)
    Q_PROPERTY(QString titleLine1 READ titleLine1 NOTIFY stepChanged)
    Q_PROPERTY(QString titleLine2 READ titleLine2 NOTIFY stepChanged)
    Q_PROPERTY(QString body READ body NOTIFY stepChanged)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY stepChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY stepChanged)
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)
    Q_PROPERTY(QList<quorvik::OnboardingPrivacyRow> privacyRows READ privacyRows NOTIFY permissionsChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY permissionsChanged)
public:
    static constexpr int stepCount = 6;
    static constexpr std::chrono::milliseconds resetDelay { 200 };
    // Stored by the shortcut step's confirmation: the bare fn key (Right Control here).
    static constexpr std::uint16_t fnKeyCode = 63;

    // How a rail segment is filled.
    enum class RailFill { done, current, toCome };
    Q_ENUM(RailFill)

    struct StepText {
        QString titleLine1;
        QString titleLine2;
        QString body;
    };

    struct Services {
        // Each may be null (a window built without them): that part does nothing.
        PermissionsService* permissions = nullptr;
        HotkeyService* hotkeys = nullptr;
        UserDefaults* defaults = nullptr;
        // Told how the walkthrough ended, at once; the presenter stores the outcome.
        std::function<void(OnboardingDismissal)> onDismiss;
        // Takes the walkthrough off the screen (the presenter's flag), with its fade.
        std::function<void()> hide;
        // Runs `work` once after `delay` unless `context` is gone (QTimer when empty).
        BindingPreviewModel::After after;
        // The shortcut step's key monitor: fn's stand-in among the key events.
        BindingPreviewModel::KeyCodeOf keyCodeOf;
        // A new level meter for each microphone pane; none: the pane meters nothing.
        std::function<std::shared_ptr<MicLevelMeter>()> makeMeter;
    };

    // Made by the walkthrough's QML over its window's services: in the first-run gate
    // from step 0, over the ready layout where it was left; its end goes to the window.
    explicit OnboardingModel(QObject* parent = nullptr);
    OnboardingModel(Services inputs, int initialStep, QObject* parent = nullptr);
    ~OnboardingModel() override;

    // The rules, for any step.
    static int clampStep(int step);
    // "Step 01 / 06": the 1-based step and the count, at least two digits each.
    static QString stepLabel(int step, int total);
    // The privacy step says what the deployment keeps: the hosted service's 30 days, or
    // the local backend's nothing.
    static StepText stepText(int step, BackendDeployment deployment = AppConstants::backendDeployment());
    static RailFill railFill(int index, int current);
    static bool showsBack(int step);
    static QString primaryTitle(int step, int total);

    int step() const { return m_step; }
    int totalSteps() const { return stepCount; }
    QString stepLabel() const { return stepLabel(m_step, stepCount); }
    QString titleLine1() const { return stepText(m_step).titleLine1; }
    QString titleLine2() const { return stepText(m_step).titleLine2; }
    QString body() const { return stepText(m_step).body; }
    bool showsBack() const { return showsBack(m_step); }
    QString primaryTitle() const { return primaryTitle(m_step, stepCount); }
    // The texts of a step, for the block that shows that step while it fades.
    Q_INVOKABLE quorvik::OnboardingStepTexts stepTexts(int step) const;
    // Each rail segment's fill at the step; the view passes the step it binds to.
    Q_INVOKABLE quorvik::OnboardingModel::RailFill railFillAt(int index, int step) const
    {
        return railFill(index, step);
    }
    QList<RailFill> railFills() const;

    // Whether the walkthrough is in a visible window. Coming on screen starts the
    // permission polling and takes the hotkey service's capture suppression; leaving
    // undoes both. Setting the same value again does nothing.
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);

    // The privacy step's five facts, {title, on}; two follow the permissions.
    QList<OnboardingPrivacyRow> privacyRows() const;
    // The privacy step's row of where speech is transcribed.
    static QString transcriptionRow(BackendDeployment deployment);
    bool accessibilityGranted() const;
    PermissionsService* permissions() const { return m_inputs.permissions; }

    // A new pane model for the shown step, owned by `pane` (the pane's item).
    Q_INVOKABLE quorvik::BindingPreviewModel* makeBindingPreview(QObject* pane);
    Q_INVOKABLE quorvik::MicCheckModel* makeMicCheck(QObject* pane);

    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();
    Q_INVOKABLE void skip();
    // The shortcut step's confirmed hold: the bare fn key becomes the record binding in
    // hold-or-double-tap mode and the walkthrough moves on, only while still on step 1.
    Q_INVOKABLE void confirmBinding();

    // Ends the walkthrough: the leave steps, the presenter told, the fade, and the step
    // back to 0 a moment later.
    void close(OnboardingDismissal dismissal);

signals:
    void stepChanged();
    void onScreenChanged();
    void permissionsChanged();

private:
    void build(const WindowServices& window) override;
    void start(Services inputs, int initialStep);
    void setStep(int step);
    void comeOnScreen();
    void leaveScreen();

    Services m_inputs;
    int m_step = 0;
    bool m_onScreen = false;
    bool m_holdsEffects = false; // polling started and the suppression held by us
};

} // namespace quorvik

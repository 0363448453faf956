#pragma once

#include "Views/Components/AppNotificationCenter.h"
#include "Views/Components/ProfileAvatarModel.h"
#include "Views/Main/RecordingStatusPill.h"
#include "Views/Main/SidebarModel.h"
#include "Views/Modals/EditVocabularyTermModel.h"
#include "Views/Modals/RebindModel.h"
#include "Views/Modals/TestMicModel.h"
#include "Views/Screens/SignInModel.h"
#include "Views/Window/AppCommands.h"
#include "Views/Window/ModalKind.h"
#include "Views/Window/NavigationModel.h"
#include "Views/Window/OnboardingDismissal.h"
#include "Views/Window/PipelineStateSource.h"
#include "Views/Window/Services.h"
#include "Views/Window/WindowEnvironment.h"
#include "Views/Window/WindowServices.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class HotkeyService;
class VocabularyManaging;

// The root of the main window: which phase it shows (sign-in, onboarding, or the ready
// layout), the window's navigation model, banner centre and borrowed commands, the
// onboarding rules, the four requests other parts of the program post to the window,
// and its modal host: the one modal shown, built by the QML from its kind, and what
// the modals' saves do. It lives exactly as long as the window. Main thread only.
class MainWindowRoot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(quorvik::NavigationModel* nav READ nav CONSTANT)
    Q_PROPERTY(quorvik::SidebarModel* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(quorvik::RecordingStatusPill* statusPill READ statusPill CONSTANT)
    Q_PROPERTY(quorvik::AppCommands* commands READ commands CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString activeModalName READ activeModalName NOTIFY activeModalChanged)
    Q_PROPERTY(QString activeModalID READ activeModalID NOTIFY activeModalChanged)
    Q_PROPERTY(bool modalShown READ modalShown NOTIFY activeModalChanged)
    Q_PROPERTY(bool routedInFront READ routedInFront NOTIFY frontChanged)
    Q_PROPERTY(bool popoverInFront READ popoverInFront NOTIFY frontChanged)
    Q_PROPERTY(bool settingsPopoverOpen READ settingsPopoverOpen NOTIFY settingsPopoverOpenChanged)
    Q_PROPERTY(bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY showOnboardingChanged)
    Q_PROPERTY(bool showOnboardingReminder READ showOnboardingReminder NOTIFY onboardingChanged)
    Q_PROPERTY(int resumeStep READ resumeStep NOTIFY onboardingChanged)
    Q_PROPERTY(quorvik::SignInModel* signIn READ signIn NOTIFY phaseChanged)
    Q_PROPERTY(QString freePlanLine READ freePlanLine CONSTANT)
    Q_PROPERTY(QString retentionLine READ retentionLine CONSTANT)
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY accountChanged)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY accountChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY accountChanged)
    Q_PROPERTY(QString userInitials READ userInitials NOTIFY accountChanged)
    Q_PROPERTY(quorvik::ProfileAvatarModel* avatar READ avatar CONSTANT)
    Q_PROPERTY(bool hasBanner READ hasBanner NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerID READ bannerID NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerMessage READ bannerMessage NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerIcon READ bannerIcon NOTIFY bannerChanged)
    Q_PROPERTY(int bannerAccent READ bannerAccent NOTIFY bannerChanged)
public:
    enum class Phase { signIn, onboarding, ready };
    Q_ENUM(Phase)

    static constexpr const char* toggleSidebarNotification = "quorvik.toggleSidebar";
    static constexpr std::chrono::seconds bannerDuration { 5 };

    explicit MainWindowRoot(Services services, QObject* parent = nullptr);
    ~MainWindowRoot() override;

    // Sign-in while no token is held; onboarding until it was completed; else ready.
    static Phase phaseFor(bool signedIn, bool onboardingCompleted);
    static int clampStep(int step);

    Phase phase() const;
    NavigationModel* nav() const { return m_nav; }
    SidebarModel* sidebar() const { return m_sidebar; }
    RecordingStatusPill* statusPill() const { return m_statusPill; }
    AppCommands* commands() const { return m_commands; }
    AppNotificationCenter& notifications() const { return *m_notifications; }
    // What the window's view models are built with; its screens' models find it
    // through their QML engine, to which the window's builder publishes it.
    const WindowEnvironment& environment() const { return m_environment; }
    WindowServices& services() const { return *m_windowServices; }
    QString version() const;

    const std::optional<ModalKind>& activeModal() const { return m_activeModal; }
    // A kind shows its modal in place of the one shown (built anew even for an equal
    // kind's replacement); none closes it.
    void presentModal(const std::optional<ModalKind>& modal);
    Q_INVOKABLE void closeModal() { presentModal(std::nullopt); }
    // The shown kind's case ("rebind", "vocabularyTerm", "testMic"), "" for none.
    QString activeModalName() const;
    QString activeModalID() const;
    bool modalShown() const { return m_activeModal.has_value(); }
    // Whether the routed screen is in front (the ready layout with nothing over it), and
    // whether the settings popover is: only then may their pages lend commands, since a
    // command slot holds one entry and a modal's would otherwise strand theirs.
    bool routedInFront() const;
    bool popoverInFront() const;
    // The editor of the `vocabularyTerm` modal shown, owned by `owner` (its view); null
    // while another modal shows.
    Q_INVOKABLE quorvik::EditVocabularyTermModel* makeVocabularyTermEditor(QObject* owner);
    // The same for the `rebind` modal (its save goes to the target's service) and the
    // `testMic` modal. While a rebind modal is shown the record hotkey and every grab
    // are held off, until it goes however it goes.
    Q_INVOKABLE quorvik::RebindModel* makeRebindEditor(QObject* owner);
    Q_INVOKABLE quorvik::TestMicModel* makeTestMic(QObject* owner);
    bool settingsPopoverOpen() const;
    bool showOnboarding() const { return m_showOnboarding; }
    void setShowOnboarding(bool show);
    bool onboardingReminderDismissed() const { return m_reminderDismissed; }
    // Onboarding was skipped and the reminder not dismissed since the window opened.
    bool showOnboardingReminder() const;
    // Where a reopened walkthrough starts: the stored step (clamped) after a skip, else 0.
    int resumeStep() const;
    // Whether the Previous and Next Sidebar Item commands are offered now.
    bool sidebarCommandsAvailable() const;

    // The sign-in gate's model, made afresh each time the gate is entered; null in the
    // other phases.
    SignInModel* signIn() const { return m_signIn; }
    QString freePlanLine() const;
    QString retentionLine() const;

    bool isSignedIn() const;
    bool hasUser() const;
    QString userEmail() const;
    QString userInitials() const;
    // The signed-in user's picture (the initials while nobody is).
    ProfileAvatarModel* avatar() const { return m_avatar; }

    bool hasBanner() const;
    QString bannerID() const;
    QString bannerTitle() const;
    QString bannerMessage() const;
    QString bannerIcon() const;
    int bannerAccent() const; // a Tokens::Color

    // How onboarding ended in the gate (every skip marks it skipped) and over the ready
    // layout (a skip counts only when it was skipped before).
    void endOnboardingInGate(OnboardingDismissal dismissal);
    void endOnboardingInReady(OnboardingDismissal dismissal);
    Q_INVOKABLE void skipOnboarding(int step);
    Q_INVOKABLE void finishOnboarding();

    // Closes the popover and shows the walkthrough over the ready layout.
    Q_INVOKABLE void openOnboardingFromSettings();
    Q_INVOKABLE void continueOnboarding();
    Q_INVOKABLE void dismissOnboardingReminder();
    // The account button: sign-in without tokens, else the Account tab.
    Q_INVOKABLE void clickAccount();
    Q_INVOKABLE void openAccountSettings();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void startSignIn();

    // The window's keyboard commands that are not borrowed.
    Q_INVOKABLE void commandToggleSidebar();
    Q_INVOKABLE void commandSettings();
    Q_INVOKABLE void commandQuit();

    // One request to the window; handled only in the ready phase, lost otherwise.
    void handleRequest(const QString& name, const QVariant& object);

signals:
    void phaseChanged();
    void activeModalChanged();
    void frontChanged();
    void settingsPopoverOpenChanged();
    void showOnboardingChanged();
    void onboardingChanged();
    void accountChanged();
    void bannerChanged();

private:
    void userChanged();
    void updatePhase();
    // Follows what is in front: the sidebar commands, and `frontChanged`.
    void updateFront();
    void showModal(const std::optional<ModalKind>& modal, std::optional<QString> error);
    // Takes or releases the window's hold on the hotkeys' capture suppression.
    void holdCaptureSuppression(bool hold);
    std::function<void()> closeIfStill(quint64 generation);
    static QCoro::Task<> saveVocabularyTerm(
        QPointer<MainWindowRoot> self, VocabularyManaging* vocabulary, VocabularyTermEdit edit, VocabularyDraft draft);
    void updateSignIn();
    void refreshProfile();
    bool onboardingSkipped() const;
    std::optional<QString> userID() const;

    Services m_services;
    NavigationModel* m_nav;
    AppCommands* m_commands;
    SidebarModel* m_sidebar;
    RecordingStatusPill* m_statusPill;
    ProfileAvatarModel* m_avatar;
    QPointer<SignInModel> m_signIn;
    std::unique_ptr<AppNotificationCenter> m_notifications;
    WindowEnvironment m_environment;
    WindowServices* m_windowServices = nullptr;

    Phase m_phase = Phase::signIn;
    std::optional<ModalKind> m_activeModal;
    // Why the last save of the shown editor's texts failed.
    std::optional<QString> m_activeModalError;
    quint64 m_modalGeneration = 0;
    // The hotkey service while the window holds its capture suppression.
    QPointer<HotkeyService> m_captureSuppressionHolder;
    bool m_routedInFront = false;
    bool m_popoverInFront = false;
    bool m_showOnboarding = false;
    bool m_reminderDismissed = false;
    bool m_sidebarCommandsPublished = false;
    std::optional<std::optional<QString>> m_refreshedUserID;
};

} // namespace quorvik

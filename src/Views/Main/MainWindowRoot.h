#pragma once

#include "Views/Main/RecordingStatusPill.h"
#include "Views/Main/SidebarModel.h"
#include "Views/Main/WindowAccount.h"
#include "Views/Main/WindowBanner.h"
#include "Views/Main/WindowOnboarding.h"
#include "Views/Modals/ModalPresenter.h"
#include "Views/Screens/SignInModel.h"
#include "Views/Window/AppCommands.h"
#include "Views/Window/ModalKind.h"
#include "Views/Window/NavigationModel.h"
#include "Views/Window/OnboardingDismissal.h"
#include "Views/Window/Services.h"
#include "Views/Window/WindowCommands.h"
#include "Views/Window/WindowEnvironment.h"
#include "Views/Window/WindowServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

// The root of the main window: which phase it shows (sign-in, onboarding, or the ready
// layout), what is in front in it, and the parts that hold the rest: the navigation,
// the borrowed commands and the window's own, the one modal, the banner, the account
// its title bar shows and the onboarding walkthrough's presentation. It lives exactly
// as long as the window. Main thread only.
class MainWindowRoot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(quorvik::NavigationModel* nav READ nav CONSTANT)
    Q_PROPERTY(quorvik::SidebarModel* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(quorvik::RecordingStatusPill* statusPill READ statusPill CONSTANT)
    Q_PROPERTY(quorvik::AppCommands* commands READ commands CONSTANT)
    Q_PROPERTY(quorvik::WindowCommands* windowCommands READ windowCommands CONSTANT)
    Q_PROPERTY(quorvik::ModalPresenter* modals READ modals CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool modalShown READ modalShown NOTIFY activeModalChanged)
    Q_PROPERTY(bool routedInFront READ routedInFront NOTIFY frontChanged)
    Q_PROPERTY(bool popoverInFront READ popoverInFront NOTIFY frontChanged)
    Q_PROPERTY(bool settingsPopoverOpen READ settingsPopoverOpen NOTIFY settingsPopoverOpenChanged)
    Q_PROPERTY(quorvik::SignInModel* signIn READ signIn NOTIFY phaseChanged)
    Q_PROPERTY(QString freePlanLine READ freePlanLine CONSTANT)
    Q_PROPERTY(QString retentionLine READ retentionLine CONSTANT)
    Q_PROPERTY(quorvik::WindowBanner* banner READ banner CONSTANT)
    Q_PROPERTY(quorvik::WindowAccount* account READ account CONSTANT)
    Q_PROPERTY(quorvik::WindowOnboarding* onboarding READ onboarding CONSTANT)
public:
    enum class Phase { signIn, onboarding, ready };
    Q_ENUM(Phase)

    static constexpr const char* toggleSidebarNotification = WindowCommands::toggleSidebarNotification;

    explicit MainWindowRoot(Services services, QObject* parent = nullptr);

    // Sign-in while no token is held; onboarding until it was completed; else ready.
    static Phase phaseFor(bool signedIn, bool onboardingCompleted);

    Phase phase() const { return m_phase; }
    NavigationModel* nav() const { return m_nav; }
    SidebarModel* sidebar() const { return m_sidebar; }
    RecordingStatusPill* statusPill() const { return m_statusPill; }
    AppCommands* commands() const { return m_commands; }
    WindowCommands* windowCommands() const { return m_windowCommands; }
    ModalPresenter* modals() const { return m_modals; }
    WindowBanner* banner() const { return m_banner; }
    WindowAccount* account() const { return m_account; }
    WindowOnboarding* onboarding() const { return m_onboarding; }
    // What the window's view models are built with; its screens' models find it
    // through their QML engine, to which the window's builder publishes it.
    const WindowEnvironment& environment() const { return m_environment; }
    WindowServices& services() const { return *m_windowServices; }
    QString version() const;

    // The modal shown; a kind shows its modal in place of the one shown (only in the
    // ready layout, which takes it along when left), none closes it.
    const std::optional<ModalKind>& activeModal() const { return m_modals->activeModal(); }
    void presentModal(const std::optional<ModalKind>& modal) { m_modals->presentModal(modal); }
    void closeModal() { m_modals->closeModal(); }
    bool modalShown() const { return m_modals->modalShown(); }
    // Whether the routed screen is in front (the ready layout with nothing over it), and
    // whether the settings popover is: only then may their pages lend commands, since a
    // command slot holds one entry and a modal's would otherwise strand theirs.
    bool routedInFront() const;
    bool popoverInFront() const;
    bool settingsPopoverOpen() const { return m_nav->settingsPopoverOpen(); }

    // The sign-in gate's model, made afresh each time the gate is entered; null in the
    // other phases.
    SignInModel* signIn() const { return m_signIn; }
    QString freePlanLine() const;
    QString retentionLine() const;

    // How the walkthrough ended: in the first-run gate, or over the ready layout, which
    // it then leaves.
    void endOnboarding(OnboardingDismissal dismissal);

signals:
    void phaseChanged();
    void activeModalChanged();
    void frontChanged();
    void settingsPopoverOpenChanged();

private:
    void updatePhase();
    // Follows what is in front: the sidebar commands, and `frontChanged`.
    void updateFront();
    void updateSignIn();

    Services m_services;
    NavigationModel* m_nav;
    AppCommands* m_commands;
    WindowCommands* m_windowCommands;
    SidebarModel* m_sidebar = nullptr;
    RecordingStatusPill* m_statusPill;
    WindowBanner* m_banner;
    WindowAccount* m_account = nullptr;
    WindowOnboarding* m_onboarding;
    ModalPresenter* m_modals = nullptr;
    QPointer<SignInModel> m_signIn;
    WindowEnvironment m_environment;
    WindowServices* m_windowServices = nullptr;

    Phase m_phase = Phase::signIn;
    bool m_routedInFront = false;
    bool m_popoverInFront = false;
    bool m_sidebarCommandsPublished = false;
};

} // namespace quorvik

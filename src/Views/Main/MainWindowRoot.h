#pragma once

#include "Views/Main/RecordingStatusPill.h"
#include "Views/Main/SidebarModel.h"
#include "Views/Main/WindowAccount.h"
#include "Views/Main/WindowBanner.h"
#include "Views/Main/WindowOnboarding.h"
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

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quorvik {

class HotkeyService;
class VocabularyManaging;

// The root of the main window: which phase it shows (sign-in, onboarding, or the ready
// layout), the window's navigation model and borrowed commands, the four requests other
// parts of the program post to the window, and its modal host: the one modal shown,
// built by the QML from its kind, and what the modals' saves do. It owns the window's
// banner, the account its title bar shows and the onboarding walkthrough's presentation.
// It lives exactly as long as the window. Main thread only.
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
    Q_PROPERTY(quorvik::SignInModel* signIn READ signIn NOTIFY phaseChanged)
    Q_PROPERTY(QString freePlanLine READ freePlanLine CONSTANT)
    Q_PROPERTY(QString retentionLine READ retentionLine CONSTANT)
    Q_PROPERTY(quorvik::WindowBanner* banner READ banner CONSTANT)
    Q_PROPERTY(quorvik::WindowAccount* account READ account CONSTANT)
    Q_PROPERTY(quorvik::WindowOnboarding* onboarding READ onboarding CONSTANT)
public:
    enum class Phase { signIn, onboarding, ready };
    Q_ENUM(Phase)

    static constexpr const char* toggleSidebarNotification = "quorvik.toggleSidebar";

    explicit MainWindowRoot(Services services, QObject* parent = nullptr);
    ~MainWindowRoot() override;

    // Sign-in while no token is held; onboarding until it was completed; else ready.
    static Phase phaseFor(bool signedIn, bool onboardingCompleted);

    Phase phase() const;
    NavigationModel* nav() const { return m_nav; }
    SidebarModel* sidebar() const { return m_sidebar; }
    RecordingStatusPill* statusPill() const { return m_statusPill; }
    AppCommands* commands() const { return m_commands; }
    WindowBanner* banner() const { return m_banner; }
    WindowAccount* account() const { return m_account; }
    WindowOnboarding* onboarding() const { return m_onboarding; }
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
    // Whether the Previous and Next Sidebar Item commands are offered now.
    bool sidebarCommandsAvailable() const;

    // The sign-in gate's model, made afresh each time the gate is entered; null in the
    // other phases.
    SignInModel* signIn() const { return m_signIn; }
    QString freePlanLine() const;
    QString retentionLine() const;

    // How the walkthrough ended: in the first-run gate, or over the ready layout, which
    // it then leaves.
    void endOnboarding(OnboardingDismissal dismissal);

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

private:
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

    Services m_services;
    NavigationModel* m_nav;
    AppCommands* m_commands;
    SidebarModel* m_sidebar;
    RecordingStatusPill* m_statusPill;
    WindowBanner* m_banner;
    WindowAccount* m_account = nullptr;
    WindowOnboarding* m_onboarding;
    QPointer<SignInModel> m_signIn;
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
    bool m_sidebarCommandsPublished = false;
};

} // namespace quorvik

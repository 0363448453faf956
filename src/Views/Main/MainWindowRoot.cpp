#include "Views/Main/MainWindowRoot.h"

#include "Account/AuthService.h"
#include "Config/AppConstants.h"
#include "Config/UserDefaults.h"
#include "Shell/LogsAccess.h"
#include "Utilities/NotificationCenter.h"
#include "Views/Screens/SignInTexts.h"

#include <utility>

namespace quorvik {

MainWindowRoot::MainWindowRoot(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_nav(new NavigationModel(this))
    , m_commands(new AppCommands(m_services.openMainWindow, this))
    , m_windowCommands(new WindowCommands(m_nav, m_commands, m_services.openMainWindow, m_services.quit, this))
    , m_statusPill(new RecordingStatusPill(m_services.pipeline, m_services.theme, this))
    , m_banner(new WindowBanner(m_services.bannerSleep, this))
    , m_onboarding(new WindowOnboarding(m_services.defaults, m_nav, this))
{
    if (!m_services.logsAccess)
        m_services.logsAccess = [](const std::optional<QString>& email) { return LogsAccess::isAllowed(email); };

    m_sidebar = new SidebarModel({ .nav = m_nav,
                                     .history = m_services.history,
                                     .pending = m_services.pending,
                                     .theme = m_services.theme,
                                     .processStart = m_services.processStart,
                                     .version = m_services.version,
                                     .now = m_services.now,
                                     .timer = m_services.makeTimer ? m_services.makeTimer() : nullptr },
        this);

    QPointer<MainWindowRoot> self(this);
    m_environment = WindowEnvironment(
        [self](const AppNotification& banner, AppNotificationCenter::Undo undo) {
            if (self)
                self->m_banner->show(banner, std::move(undo));
            else if (undo.gone)
                undo.gone();
        },
        [self](const std::optional<ModalKind>& modal) {
            if (self)
                self->presentModal(modal);
        },
        m_commands);
    m_modals = new ModalPresenter(
        m_services, m_environment, [this] { return m_phase == Phase::ready; },
        [this] { return routedInFront() && m_nav->route() == NavigationModel::Route::dictionary; }, this);
    connect(m_modals, &ModalPresenter::activeModalChanged, this, [this] {
        emit activeModalChanged();
        updateFront();
    });
    WindowServices::Onboarding onboarding;
    onboarding.startStep = [self] {
        // Over the ready layout from where it was left; in the first-run gate from the start.
        return self && self->m_phase == Phase::ready ? self->m_onboarding->resumeStep() : 0;
    };
    onboarding.end = [self](OnboardingDismissal dismissal) {
        if (self)
            self->endOnboarding(dismissal);
    };
    // Over the ready layout the flag is the window's own; the first-run gate goes away
    // with the phase the stored outcome changes.
    QPointer<WindowOnboarding> walkthrough(m_onboarding);
    onboarding.hide = [walkthrough] {
        if (walkthrough)
            walkthrough->setShown(false);
    };
    onboarding.open = [walkthrough] {
        if (walkthrough)
            walkthrough->openFromSettings();
    };
    m_windowServices = new WindowServices(m_services, m_nav, m_environment, std::move(onboarding), this);

    connect(m_nav, &NavigationModel::settingsPopoverOpenChanged, this, [this] {
        emit settingsPopoverOpenChanged();
        updateFront();
    });
    connect(m_onboarding, &WindowOnboarding::shownChanged, this, &MainWindowRoot::updateFront);
    // After the walkthrough's own listener, so its values are current when the phase moves.
    if (m_services.defaults)
        connect(m_services.defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (WindowOnboarding::stores(key))
                updatePhase();
        });
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
        [this](const QString& name, const QVariant& object) {
            // Requests are lost outside the ready layout.
            if (m_phase == Phase::ready)
                m_windowCommands->handleRequest(
                    name, object, !modalShown() && !m_nav->settingsPopoverOpen() && !m_onboarding->isShown());
        });

    m_account = new WindowAccount(m_services, m_nav, this);
    m_phase = phaseFor(m_account->isSignedIn(), m_onboarding->completed());
    // After the account's own listener: the phase moves on with the user's state in place.
    if (m_services.auth)
        connect(m_services.auth, &AuthService::userChanged, this, [this] {
            updatePhase();
            m_account->refreshProfile();
        });
    updateSignIn();
    updateFront();
    m_account->refreshProfile();
}

MainWindowRoot::Phase MainWindowRoot::phaseFor(bool signedIn, bool onboardingCompleted)
{
    if (!signedIn)
        return Phase::signIn;
    return onboardingCompleted ? Phase::ready : Phase::onboarding;
}

void MainWindowRoot::updatePhase()
{
    const Phase phase = phaseFor(m_account->isSignedIn(), m_onboarding->completed());
    if (phase == m_phase)
        return;
    m_phase = phase;
    updateSignIn();
    emit phaseChanged();
    // Leaving the ready layout takes its modal with it.
    if (m_phase != Phase::ready)
        m_modals->closeModal();
    updateFront();
}

void MainWindowRoot::updateSignIn()
{
    const bool wanted = m_phase == Phase::signIn && m_services.auth;
    if (wanted && !m_signIn) {
        m_signIn = new SignInModel(*m_services.auth, nullptr, m_services.pasteboard, this);
    } else if (!wanted && m_signIn) {
        // Later: the gate's page still shows it until the phase change is drawn. An
        // attempt under way holds it weakly and ends by itself.
        m_signIn->deleteLater();
        m_signIn = nullptr;
    }
}

QString MainWindowRoot::freePlanLine() const
{
    return SignInTexts::freePlanLine(AppConstants::backendDeployment());
}

QString MainWindowRoot::retentionLine() const
{
    return SignInTexts::retentionLine(AppConstants::backendDeployment());
}

QString MainWindowRoot::version() const
{
    return SidebarModel::shownVersion(m_services.version);
}

bool MainWindowRoot::routedInFront() const
{
    return m_phase == Phase::ready && !modalShown() && !m_nav->settingsPopoverOpen() && !m_onboarding->isShown();
}

bool MainWindowRoot::popoverInFront() const
{
    return m_phase == Phase::ready && m_nav->settingsPopoverOpen() && !modalShown() && !m_onboarding->isShown();
}

void MainWindowRoot::updateFront()
{
    const bool routed = routedInFront();
    const bool popover = popoverInFront();
    if (routed != m_routedInFront || popover != m_popoverInFront) {
        m_routedInFront = routed;
        m_popoverInFront = popover;
        emit frontChanged();
    }
    if (routed == m_sidebarCommandsPublished)
        return;
    m_sidebarCommandsPublished = routed;
    m_windowCommands->offerSidebarSteps(routed);
}

void MainWindowRoot::endOnboarding(OnboardingDismissal dismissal)
{
    if (m_phase == Phase::onboarding) {
        m_onboarding->endInGate(dismissal);
        return;
    }
    m_onboarding->endInReady(dismissal);
    m_onboarding->setShown(false);
}

} // namespace quorvik

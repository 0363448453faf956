#include "Views/Main/MainWindowRoot.h"

#include "Account/AuthService.h"
#include "Config/AppConstants.h"
#include "Config/UserDefaults.h"
#include "Hotkeys/HotkeyService.h"
#include "Shell/LogsAccess.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Shell/ThemeService.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/NotificationCenter.h"
#include "Views/Modals/RebindRules.h"
#include "Views/Screens/SignInTexts.h"
#include "Vocabulary/VocabularyManaging.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantMap>

#include <utility>

namespace quorvik {

using Route = NavigationModel::Route;

MainWindowRoot::MainWindowRoot(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_nav(new NavigationModel(this))
    , m_commands(new AppCommands(m_services.openMainWindow, this))
    , m_sidebar(nullptr)
    , m_statusPill(new RecordingStatusPill(m_services.pipeline, m_services.theme, this))
    , m_banner(new WindowBanner(m_services.bannerSleep, this))
    , m_onboarding(new WindowOnboarding(m_services.defaults, m_nav, this))
{
    if (!m_services.logsAccess)
        m_services.logsAccess = [](const std::optional<QString>& email) { return LogsAccess::isAllowed(email); };

    SidebarModel::Services inputs;
    inputs.nav = m_nav;
    inputs.history = m_services.history;
    inputs.pending = m_services.pending;
    inputs.theme = m_services.theme;
    inputs.processStart = m_services.processStart;
    inputs.version = m_services.version;
    inputs.now = m_services.now;
    if (m_services.makeTimer)
        inputs.timer = m_services.makeTimer();
    m_sidebar = new SidebarModel(std::move(inputs), this);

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
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this, &MainWindowRoot::handleRequest);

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

MainWindowRoot::~MainWindowRoot()
{
    holdCaptureSuppression(false);
}

MainWindowRoot::Phase MainWindowRoot::phaseFor(bool signedIn, bool onboardingCompleted)
{
    if (!signedIn)
        return Phase::signIn;
    return onboardingCompleted ? Phase::ready : Phase::onboarding;
}

MainWindowRoot::Phase MainWindowRoot::phase() const
{
    return m_phase;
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
        showModal(std::nullopt, std::nullopt);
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

void MainWindowRoot::presentModal(const std::optional<ModalKind>& modal)
{
    showModal(modal, std::nullopt);
}

void MainWindowRoot::showModal(const std::optional<ModalKind>& modal, std::optional<QString> error)
{
    if (!modal && !m_activeModal)
        return;
    // Only the ready layout shows modals.
    if (modal && m_phase != Phase::ready)
        return;
    m_activeModal = modal;
    m_activeModalError = std::move(error);
    ++m_modalGeneration;
    holdCaptureSuppression(m_activeModal && m_activeModal->rebindTarget());
    emit activeModalChanged();
    updateFront();
}

QString MainWindowRoot::activeModalName() const
{
    return m_activeModal ? m_activeModal->caseName() : QString();
}

QString MainWindowRoot::activeModalID() const
{
    // Changes with every request, so a replacement is built anew even when its kind
    // equals the one shown.
    return m_activeModal ? m_activeModal->id() + QLatin1Char('#') + QString::number(m_modalGeneration) : QString();
}

EditVocabularyTermModel* MainWindowRoot::makeVocabularyTermEditor(QObject* owner)
{
    const VocabularyTermEdit* shown = m_activeModal ? m_activeModal->vocabularyTermEdit() : nullptr;
    if (!shown)
        return nullptr;
    const VocabularyTermEdit edit = *shown;
    QPointer<MainWindowRoot> self(this);
    VocabularyManaging* vocabulary = m_services.vocabulary;
    const quint64 generation = m_modalGeneration;
    auto onSave = [self, vocabulary, edit](const VocabularyDraft& draft) {
        if (!vocabulary)
            return;
        // Started once the editor has closed: the save runs after the form is gone, and
        // even when the window goes meanwhile.
        QTimer::singleShot(0, QCoreApplication::instance(),
            [self, vocabulary, edit, draft] { fireAndForget(saveVocabularyTerm(self, vocabulary, edit, draft)); });
    };
    auto* model = new EditVocabularyTermModel(
        edit, m_environment, std::move(onSave), closeIfStill(generation), m_activeModalError, owner ? owner : this);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

std::function<void()> MainWindowRoot::closeIfStill(quint64 generation)
{
    QPointer<MainWindowRoot> self(this);
    return [self, generation] {
        // A late close of a replaced modal leaves its successor alone.
        if (self && self->m_modalGeneration == generation)
            self->closeModal();
    };
}

RebindModel* MainWindowRoot::makeRebindEditor(QObject* owner)
{
    const RebindTarget* shown = m_activeModal ? m_activeModal->rebindTarget() : nullptr;
    if (!shown)
        return nullptr;
    const RebindTarget target = *shown;
    const RebindRules rules(m_services.hotkeys, m_services.transforms);
    RebindModel::Services inputs;
    inputs.target = target;
    inputs.initial = rules.currentBinding(target);
    inputs.requiredModifiers = RebindRules::requiredModifiers(target);
    inputs.allowsBareModifier = RebindRules::allowsBareModifier(target);
    inputs.allowsFunctionModifier = RebindRules::allowsFunctionModifier(target);
    inputs.conflict = [rules, target](const HotkeyBinding& binding) { return rules.conflictLabel(target, binding); };
    inputs.onSave = [rules, target](const HotkeyBinding& binding) { return rules.applyRebind(target, binding); };
    inputs.keyCodeOf = m_services.keyCode;
    inputs.modifierFlagsOf = m_services.modifierFlags;
    auto* model
        = new RebindModel(std::move(inputs), m_environment, closeIfStill(m_modalGeneration), owner ? owner : this);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

TestMicModel* MainWindowRoot::makeTestMic(QObject* owner)
{
    if (!m_activeModal || !m_activeModal->isTestMic())
        return nullptr;
    auto* model = new TestMicModel(m_services.micLevel, {}, closeIfStill(m_modalGeneration), owner ? owner : this);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

void MainWindowRoot::holdCaptureSuppression(bool hold)
{
    if (hold == bool(m_captureSuppressionHolder))
        return;
    if (!hold) {
        // Held weakly: a window deleted late may outlive the service.
        if (QPointer<HotkeyService> service = std::exchange(m_captureSuppressionHolder, nullptr))
            service->endCaptureSuppression();
        return;
    }
    if (!m_services.hotkeys)
        return;
    m_captureSuppressionHolder = m_services.hotkeys;
    m_services.hotkeys->beginCaptureSuppression();
}

QCoro::Task<> MainWindowRoot::saveVocabularyTerm(
    QPointer<MainWindowRoot> self, VocabularyManaging* vocabulary, VocabularyTermEdit edit, VocabularyDraft draft)
{
    // The replacement goes as a value even when empty: an update then clears it.
    std::optional<QString> failure;
    if (edit.id) {
        auto updating = vocabulary->update(*edit.id, draft.term, draft.replacement);
        failure = co_await updating;
    } else {
        auto adding = vocabulary->add(draft.term, draft.replacement);
        failure = co_await adding;
    }
    // A failure would lose what was typed: the editor comes back with it and the
    // reason, unless something else is on screen by now.
    if (!failure || !self)
        co_return;
    if (!self->routedInFront() || self->m_nav->route() != Route::dictionary)
        co_return;
    self->showModal(ModalKind::vocabularyTerm({ edit.id, draft.term, draft.replacement }), failure);
}

bool MainWindowRoot::settingsPopoverOpen() const
{
    return m_nav->settingsPopoverOpen();
}

bool MainWindowRoot::sidebarCommandsAvailable() const
{
    return routedInFront();
}

bool MainWindowRoot::routedInFront() const
{
    return m_phase == Phase::ready && !m_activeModal && !m_nav->settingsPopoverOpen() && !m_onboarding->isShown();
}

bool MainWindowRoot::popoverInFront() const
{
    return m_phase == Phase::ready && m_nav->settingsPopoverOpen() && !m_activeModal && !m_onboarding->isShown();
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
    if (!routed) {
        m_commands->withdraw(AppCommands::Slot::previousSidebar, this);
        m_commands->withdraw(AppCommands::Slot::nextSidebar, this);
        return;
    }
    QPointer<NavigationModel> nav(m_nav);
    m_commands->publish(AppCommands::Slot::previousSidebar,
        { QStringLiteral("Previous Sidebar Item"),
            [nav] {
                if (nav)
                    nav->selectAdjacentWorkspace(NavigationModel::SidebarDirection::previous);
            } },
        this);
    m_commands->publish(AppCommands::Slot::nextSidebar,
        { QStringLiteral("Next Sidebar Item"),
            [nav] {
                if (nav)
                    nav->selectAdjacentWorkspace(NavigationModel::SidebarDirection::next);
            } },
        this);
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

void MainWindowRoot::commandToggleSidebar()
{
    // Brings the window up first; the request follows once the current event is done.
    if (m_services.openMainWindow)
        m_services.openMainWindow();
    NotificationCenter* center = &NotificationCenter::defaultCenter();
    QMetaObject::invokeMethod(
        center, [center] { center->post(QString::fromLatin1(toggleSidebarNotification)); }, Qt::QueuedConnection);
}

void MainWindowRoot::commandSettings()
{
    if (m_services.openMainWindow)
        m_services.openMainWindow();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(QuorvikAppDelegate::openMainWindowGeneral));
}

void MainWindowRoot::commandQuit()
{
    if (m_services.quit)
        m_services.quit();
}

void MainWindowRoot::handleRequest(const QString& name, const QVariant& object)
{
    if (m_phase != Phase::ready)
        return;
    if (name == QLatin1String(QuorvikAppDelegate::openMainWindowGeneral)) {
        m_nav->openSettings(Route::general);
    } else if (name == QLatin1String(QuorvikAppDelegate::openMainWindowRoute)) {
        if (object.typeId() != QMetaType::QVariantMap)
            return;
        const QVariant value = object.toMap().value(QStringLiteral("route"));
        if (value.typeId() != QMetaType::QString)
            return;
        const std::optional<Route> route = NavigationModel::route(value.toString());
        if (!route)
            return;
        if (NavigationModel::group(*route) == NavigationModel::SidebarGroup::workspace)
            m_nav->select(*route);
        else
            m_nav->openSettings(*route);
    } else if (name == QLatin1String(toggleSidebarNotification)) {
        if (m_activeModal || m_nav->settingsPopoverOpen() || m_onboarding->isShown())
            return;
        m_nav->toggleSidebar();
    } else if (name == QLatin1String(QuorvikAppDelegate::openSignInNotification)) {
        m_nav->select(Route::home);
        m_nav->openSettings(Route::account);
    }
}

} // namespace quorvik

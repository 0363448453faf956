#include "Views/Main/MainWindowRoot.h"

#include "Account/AuthService.h"
#include "Account/DisplayName.h"
#include "Config/SettingsKeys.h"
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

namespace {

using Route = NavigationModel::Route;

QCoro::Task<> refreshCurrentUser(QPointer<AuthService> auth)
{
    if (!auth)
        co_return;
    auto refresh = auth->refreshCurrentUser();
    co_await refresh;
}

} // namespace

MainWindowRoot::MainWindowRoot(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_nav(new NavigationModel(this))
    , m_commands(new AppCommands(m_services.openMainWindow, this))
    , m_sidebar(nullptr)
    , m_statusPill(new RecordingStatusPill(m_services.pipeline, m_services.theme, this))
    , m_avatar(new ProfileAvatarModel(m_services.http, this))
    , m_notifications(std::make_unique<AppNotificationCenter>(
          bannerDuration, m_services.bannerSleep ? m_services.bannerSleep : continuousSleep()))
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
        [self](const AppNotification& banner) {
            if (self)
                self->m_notifications->show(banner);
        },
        [self](const std::optional<ModalKind>& modal) {
            if (self)
                self->presentModal(modal);
        },
        m_commands);
    WindowServices::Onboarding onboarding;
    onboarding.startStep = [self] {
        // Over the ready layout from where it was left; in the first-run gate from the start.
        return self && self->m_phase == Phase::ready ? self->resumeStep() : 0;
    };
    onboarding.end = [self](OnboardingDismissal dismissal) {
        if (!self)
            return;
        if (dismissal.kind == OnboardingDismissal::Kind::skipped)
            self->skipOnboarding(dismissal.step);
        else
            self->finishOnboarding();
    };
    // Over the ready layout the flag is the window's own; the first-run gate goes away
    // with the phase the stored outcome changes.
    onboarding.hide = [self] {
        if (self)
            self->setShowOnboarding(false);
    };
    onboarding.open = [self] {
        if (self)
            self->openOnboardingFromSettings();
    };
    m_windowServices = new WindowServices(m_services, m_nav, m_environment, std::move(onboarding), this);

    connect(m_notifications.get(), &AppNotificationCenter::notificationChanged, this, &MainWindowRoot::bannerChanged);
    connect(m_nav, &NavigationModel::settingsPopoverOpenChanged, this, [this] {
        emit settingsPopoverOpenChanged();
        updateFront();
    });
    if (m_services.auth)
        connect(m_services.auth, &AuthService::userChanged, this, &MainWindowRoot::userChanged);
    if (m_services.defaults)
        connect(m_services.defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == SettingsKeys::onboardingCompleted || key == SettingsKeys::onboardingSkipped
                || key == SettingsKeys::onboardingResumeStep) {
                emit onboardingChanged();
                updatePhase();
            }
        });
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this, &MainWindowRoot::handleRequest);

    m_phase = phaseFor(
        isSignedIn(), m_services.defaults && m_services.defaults->boolValue(SettingsKeys::onboardingCompleted, false));
    m_nav->setLogsVisible(m_services.logsAccess(hasUser() ? std::optional(userEmail()) : std::nullopt));
    m_avatar->setUser(m_services.auth ? m_services.auth->user() : std::nullopt);
    updateSignIn();
    updateFront();
    refreshProfile();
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

int MainWindowRoot::clampStep(int step)
{
    return std::clamp(step, 0, 5);
}

MainWindowRoot::Phase MainWindowRoot::phase() const
{
    return m_phase;
}

void MainWindowRoot::updatePhase()
{
    const Phase phase = phaseFor(
        isSignedIn(), m_services.defaults && m_services.defaults->boolValue(SettingsKeys::onboardingCompleted, false));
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
    return SignInTexts::freePlanLine();
}

QString MainWindowRoot::retentionLine() const
{
    return SignInTexts::retentionLine();
}

void MainWindowRoot::userChanged()
{
    m_avatar->setUser(m_services.auth ? m_services.auth->user() : std::nullopt);
    emit accountChanged();
    m_nav->setLogsVisible(m_services.logsAccess(hasUser() ? std::optional(userEmail()) : std::nullopt));
    updatePhase();
    refreshProfile();
}

std::optional<QString> MainWindowRoot::userID() const
{
    if (!m_services.auth || !m_services.auth->user())
        return std::nullopt;
    return m_services.auth->user()->id;
}

void MainWindowRoot::refreshProfile()
{
    // Once when the window opens, then once for each new user id. A reply meant for
    // an earlier account is dropped by the service itself.
    const std::optional<QString> id = userID();
    if (m_refreshedUserID && *m_refreshedUserID == id)
        return;
    m_refreshedUserID = id;
    if (m_services.auth)
        fireAndForget(refreshCurrentUser(m_services.auth));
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
    inputs.onSave = [rules, target](const HotkeyBinding& binding) { rules.applyRebind(target, binding); };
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

void MainWindowRoot::setShowOnboarding(bool show)
{
    if (m_showOnboarding == show)
        return;
    m_showOnboarding = show;
    emit showOnboardingChanged();
    updateFront();
}

bool MainWindowRoot::onboardingSkipped() const
{
    return m_services.defaults && m_services.defaults->boolValue(SettingsKeys::onboardingSkipped, false);
}

bool MainWindowRoot::showOnboardingReminder() const
{
    return onboardingSkipped() && !m_reminderDismissed;
}

int MainWindowRoot::resumeStep() const
{
    if (!onboardingSkipped() || !m_services.defaults)
        return 0;
    const qint64 stored = m_services.defaults->integerValue(SettingsKeys::onboardingResumeStep).value_or(0);
    return static_cast<int>(std::clamp<qint64>(stored, 0, 5));
}

bool MainWindowRoot::sidebarCommandsAvailable() const
{
    return routedInFront();
}

bool MainWindowRoot::routedInFront() const
{
    return m_phase == Phase::ready && !m_activeModal && !m_nav->settingsPopoverOpen() && !m_showOnboarding;
}

bool MainWindowRoot::popoverInFront() const
{
    return m_phase == Phase::ready && m_nav->settingsPopoverOpen() && !m_activeModal && !m_showOnboarding;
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

bool MainWindowRoot::isSignedIn() const
{
    return m_services.auth && m_services.auth->isSignedIn();
}

bool MainWindowRoot::hasUser() const
{
    return m_services.auth && m_services.auth->user().has_value();
}

QString MainWindowRoot::userEmail() const
{
    return hasUser() ? m_services.auth->user()->email : QString();
}

QString MainWindowRoot::userInitials() const
{
    return DisplayName::initials(m_services.auth ? m_services.auth->user() : std::nullopt);
}

bool MainWindowRoot::hasBanner() const
{
    return m_notifications->notification().has_value();
}

QString MainWindowRoot::bannerID() const
{
    return hasBanner() ? m_notifications->notification()->id.toString(QUuid::WithoutBraces) : QString();
}

QString MainWindowRoot::bannerTitle() const
{
    return hasBanner() ? m_notifications->notification()->title : QString();
}

QString MainWindowRoot::bannerMessage() const
{
    return hasBanner() && m_notifications->notification()->showsMessage() ? *m_notifications->notification()->message
                                                                          : QString();
}

QString MainWindowRoot::bannerIcon() const
{
    return hasBanner() ? AppNotification::iconName(m_notifications->notification()->style) : QString();
}

int MainWindowRoot::bannerAccent() const
{
    return static_cast<int>(
        hasBanner() ? AppNotification::accentColor(m_notifications->notification()->style) : Tokens::Color::accent);
}

void MainWindowRoot::endOnboardingInGate(OnboardingDismissal dismissal)
{
    if (!m_services.defaults)
        return;
    UserDefaults& defaults = *m_services.defaults;
    if (dismissal.kind == OnboardingDismissal::Kind::skipped) {
        defaults.setValue(SettingsKeys::onboardingSkipped, true);
        defaults.setValue(SettingsKeys::onboardingResumeStep, clampStep(dismissal.step));
    } else {
        defaults.setValue(SettingsKeys::onboardingSkipped, false);
        defaults.setValue(SettingsKeys::onboardingResumeStep, 0);
    }
    // Last, so the phase moves on with the other two values already in place.
    defaults.setValue(SettingsKeys::onboardingCompleted, true);
}

void MainWindowRoot::endOnboardingInReady(OnboardingDismissal dismissal)
{
    if (!m_services.defaults)
        return;
    UserDefaults& defaults = *m_services.defaults;
    defaults.setValue(SettingsKeys::onboardingCompleted, true);
    if (dismissal.kind == OnboardingDismissal::Kind::finished) {
        defaults.setValue(SettingsKeys::onboardingSkipped, false);
        defaults.setValue(SettingsKeys::onboardingResumeStep, 0);
        m_reminderDismissed = false;
        emit onboardingChanged();
    } else if (onboardingSkipped()) {
        defaults.setValue(SettingsKeys::onboardingResumeStep, clampStep(dismissal.step));
    }
}

void MainWindowRoot::skipOnboarding(int step)
{
    if (m_phase == Phase::onboarding) {
        endOnboardingInGate(OnboardingDismissal::skipped(step));
        return;
    }
    endOnboardingInReady(OnboardingDismissal::skipped(step));
    setShowOnboarding(false);
}

void MainWindowRoot::finishOnboarding()
{
    if (m_phase == Phase::onboarding) {
        endOnboardingInGate(OnboardingDismissal::finished());
        return;
    }
    endOnboardingInReady(OnboardingDismissal::finished());
    setShowOnboarding(false);
}

void MainWindowRoot::openOnboardingFromSettings()
{
    m_nav->setSettingsPopoverOpen(false);
    setShowOnboarding(true);
}

void MainWindowRoot::continueOnboarding()
{
    m_nav->openSettings(Route::onboarding);
}

void MainWindowRoot::dismissOnboardingReminder()
{
    if (m_reminderDismissed)
        return;
    m_reminderDismissed = true;
    emit onboardingChanged();
}

void MainWindowRoot::clickAccount()
{
    if (!isSignedIn()) {
        startSignIn();
        return;
    }
    openAccountSettings();
}

void MainWindowRoot::openAccountSettings()
{
    m_nav->openSettings(Route::account);
}

void MainWindowRoot::signOut()
{
    if (m_services.auth)
        fireAndForget(signOutOf(m_services.auth));
}

void MainWindowRoot::startSignIn()
{
    if (m_services.openSignIn)
        m_services.openSignIn();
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
        if (m_activeModal || m_nav->settingsPopoverOpen() || m_showOnboarding)
            return;
        m_nav->toggleSidebar();
    } else if (name == QLatin1String(QuorvikAppDelegate::openSignInNotification)) {
        m_nav->select(Route::home);
        m_nav->openSettings(Route::account);
    }
}

} // namespace quorvik

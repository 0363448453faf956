/*
 * Assembles the Home screen from its feed and its stats panel and ties their work to whether the
 * screen is in front. Both constructions, from QML through build and directly with services, end
 * in start, which creates the two child models. That has to happen before the screen is first
 * shown, because showing it activates the feed. Coming in front also starts a usage refresh, and
 * leaving cancels it.
 */
#include "Views/Screens/Home/HomeScreenModel.h"

#include "Account/AuthService.h"
#include "Account/DisplayName.h"
#include "Account/UsageService.h"
#include "Utilities/FireAndForget.h"
#include "Views/Window/NavigationModel.h"

namespace quorvik {

namespace {

// The cancellation is taken by value because the model discards its own as soon as it cancels,
// while this coroutine may still be waiting.
QCoro::Task<> refreshUsage(QPointer<UsageService> usage, HttpCancellation cancellation)
{
    if (!usage)
        co_return;
    auto refreshing = usage->refresh(cancellation);
    co_await refreshing;
}

} // namespace

HomeScreenModel::HomeScreenModel(QObject* parent)
    : ScreenModel(parent)
{
}

HomeScreenModel::HomeScreenModel(Services services, WindowEnvironment environment, QObject* parent)
    : ScreenModel(parent)
{
    start(std::move(services), environment);
}

void HomeScreenModel::build(const WindowServices& window)
{
    // The qualified name is needed: inside this class, plain Services means the screen's own
    // struct.
    const quorvik::Services& app = window.services();
    Services services;
    services.auth = app.auth;
    services.usage = app.usage;
    services.hotkeys = app.hotkeys;
    services.nav = window.nav();
    services.feed.history = app.history;
    services.feed.playback = app.playback;
    services.feed.nav = window.nav();
    services.feed.pasteboard = app.pasteboard;
    services.feed.onTranscribe = app.onTranscribe;
    start(std::move(services), window.environment());
}

void HomeScreenModel::start(Services services, const WindowEnvironment& environment)
{
    m_services = std::move(services);
    m_feed = new HomeActivityFeedModel(m_services.feed, environment, this);
    m_panel = new HomeStatsPanelModel(m_services.usage, m_services.hotkeys, m_services.nav, this);
    if (m_services.auth)
        connect(m_services.auth, &AuthService::userChanged, this, &HomeScreenModel::greetingChanged);
}

HomeScreenModel::~HomeScreenModel()
{
    // The refresh runs detached, so destroying the model would not end it without this.
    cancelRefresh();
}

QString HomeScreenModel::greeting() const
{
    const QString name = DisplayName::greeting(m_services.auth ? m_services.auth->user() : std::nullopt);
    return QStringLiteral("Hey ") + name + QStringLiteral(", get back into the flow with");
}

void HomeScreenModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_feed->setActive(shown);
    // Runs in both directions: leaving ends the current request, and coming in front starts from
    // an empty m_refresh.
    cancelRefresh();
    if (shown) {
        m_refresh.emplace();
        fireAndForget(refreshUsage(QPointer(m_services.usage), *m_refresh));
    }
    emit shownChanged();
}

void HomeScreenModel::cancelRefresh()
{
    if (m_refresh)
        m_refresh->cancel();
    // Emptying it makes a repeated call do nothing, as when the model is destroyed after being
    // hidden.
    m_refresh.reset();
}

void HomeScreenModel::tryTransforms()
{
    if (m_services.nav)
        m_services.nav->select(NavigationModel::Route::transforms);
}

void HomeScreenModel::howItWorks()
{
    if (m_services.nav)
        m_services.nav->openSettings(NavigationModel::Route::onboarding);
}

} // namespace quorvik

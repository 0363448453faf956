/*
 * Ties the signed-in user to the title bar, the profile picture and the Logs route. The
 * constructor brings the picture and the route in line with the current user, and from then on
 * each userChanged signal runs followUser to do it again and tell QML. Without an auth service the
 * account reads as signed out with no user.
 */
#include "Views/Main/WindowAccount.h"

#include "Account/AuthService.h"
#include "Account/DisplayName.h"
#include "Utilities/FireAndForget.h"

namespace quorvik {

namespace {

QCoro::Task<> refreshCurrentUser(QPointer<AuthService> auth)
{
    // The pointer is taken by value, so the coroutine frame holds its own copy and a deleted
    // service reads as null here.
    if (!auth)
        co_return;
    auto refresh = auth->refreshCurrentUser();
    co_await refresh;
}

} // namespace

WindowAccount::WindowAccount(const Services& services, NavigationModel* nav, QObject* parent)
    : QObject(parent)
    , m_auth(services.auth)
    , m_nav(nav)
    , m_logsAccess(services.logsAccess)
    , m_openSignIn(services.openSignIn)
    , m_avatar(new ProfileAvatarModel(services.http, this))
{
    m_nav->setLogsVisible(m_logsAccess(hasUser() ? std::optional(userEmail()) : std::nullopt));
    m_avatar->setUser(m_auth ? m_auth->user() : std::nullopt);
    if (m_auth)
        connect(m_auth, &AuthService::userChanged, this, &WindowAccount::followUser);
}

void WindowAccount::followUser()
{
    m_avatar->setUser(m_auth ? m_auth->user() : std::nullopt);
    emit changed();
    // Nobody signed in is passed as nullopt, which stays distinct from a user whose address is
    // empty.
    m_nav->setLogsVisible(m_logsAccess(hasUser() ? std::optional(userEmail()) : std::nullopt));
}

bool WindowAccount::isSignedIn() const
{
    return m_auth && m_auth->isSignedIn();
}

bool WindowAccount::hasUser() const
{
    return m_auth && m_auth->user().has_value();
}

QString WindowAccount::userEmail() const
{
    return hasUser() ? m_auth->user()->email : QString();
}

QString WindowAccount::userInitials() const
{
    return DisplayName::initials(m_auth ? m_auth->user() : std::nullopt);
}

std::optional<QString> WindowAccount::userID() const
{
    if (!hasUser())
        return std::nullopt;
    return m_auth->user()->id;
}

void WindowAccount::refreshProfile()
{
    // A reply meant for an earlier account is dropped by the service itself.
    const std::optional<QString> id = userID();
    // The outer optional is empty until the first call, and the inner one is nullopt for nobody,
    // so a first call without a user still goes through. Only the last id is kept: A, A, B, A
    // refreshes three times.
    if (m_refreshedUserID && *m_refreshedUserID == id)
        return;
    // Stored before the refresh starts, so a repeat call while it runs starts no second one.
    m_refreshedUserID = id;
    if (m_auth)
        fireAndForget(refreshCurrentUser(m_auth));
}

void WindowAccount::clickAccount()
{
    if (!isSignedIn()) {
        startSignIn();
        return;
    }
    openAccountSettings();
}

void WindowAccount::openAccountSettings()
{
    m_nav->openSettings(NavigationModel::Route::account);
}

void WindowAccount::signOut()
{
    if (m_auth)
        fireAndForget(signOutOf(m_auth));
}

void WindowAccount::startSignIn()
{
    if (m_openSignIn)
        m_openSignIn();
}

} // namespace quorvik

#pragma once

#include "Account/AuthError.h"
#include "Account/AuthRecords.h"
#include "Account/AuthUser.h"
#include "Account/Authenticating.h"
#include "Account/OAuthLoopbackListener.h"
#include "Account/SavedSessionIssue.h"
#include "Account/SecretStore.h"
#include "Account/TokenSource.h"
#include "Backend/BackendHTTP.h"
#include "Config/AppConstants.h"
#include "Logging/Logger.h"
#include "Platform/Workspace.h"
#include "Utilities/ContinuousTimer.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quorvik {

// The one owner of the user's session: its tokens, how it was obtained, the published
// profile and the problem (if any) met reading the saved session. Restores the saved
// session from the keychain, hands out access tokens to every backend client,
// refreshes them (before use when under 300 s remain, and every 3000 s), and clears
// everything at sign-out or when the server rejects the refresh token.
// Lives on the main thread.
//
// The keychain is read when the service is built, or, built with
// SessionRestore::whenAsked, at restoreSavedSession() or the first question about the
// session, whichever comes first: what the service tells is always the saved
// session's, never a "signed out" that only means "not read yet". Token requests made
// before then wait for that read instead of making it.
class AuthService final : public QObject, public TokenSource, public Authenticating {
    Q_OBJECT
public:
    using WallClock = std::function<QDateTime()>;
    enum class SessionRestore { atConstruction, whenAsked };

    static constexpr std::chrono::seconds refreshPeriod { 3000 };
    static constexpr double nearExpiryBuffer = 300;
    static constexpr double realtimeWaitBuffer = 30;
    static constexpr const char sessionItem[] = "auth_session_v2";
    static constexpr std::chrono::seconds browserCallbackWait { 300 };
    // The older items, always handled in this order.
    static const QStringList& legacyItems();

    // `session` and `keychain` must outlive the service. The refresh timer defaults to
    // one on the clock that counts through sleep; `now` (the wall clock, read for token
    // expiry) to the system's. Restores the saved session (now, or as `restore` says);
    // makes no request.
    AuthService(QUrl baseURL, QUrl authorizationEndpoint, QString anonKey, BackendHTTP& session, SecretStore& keychain,
        std::unique_ptr<ContinuousTimer> refreshTimer = nullptr, WallClock now = {},
        SessionRestore restore = SessionRestore::atConstruction, QObject* parent = nullptr);
    ~AuthService() override;

    // Reads the saved session from the keychain unless that was done; then
    // savedSessionRestored() has been emitted.
    void restoreSavedSession();
    bool isSessionRestored() const { return m_restore == RestoreState::done; }

    const std::optional<AuthUser>& user() const
    {
        restoreIfAsked();
        return m_user;
    }
    const std::optional<SavedSessionIssue>& savedSessionIssue() const
    {
        restoreIfAsked();
        return m_savedSessionIssue;
    }
    // An access or a refresh token is held (even an empty one).
    bool isSignedIn() const override
    {
        restoreIfAsked();
        return m_accessToken.has_value() || m_refreshToken.has_value();
    }
    SessionGrant sessionGrant() const
    {
        restoreIfAsked();
        return m_sessionGrant;
    }
    const QUrl& authorizationEndpoint() const { return m_authorizationEndpoint; }

    QCoro::Task<std::optional<QString>> currentAccessToken() override;
    QCoro::Task<std::optional<QString>> currentRealtimeAccessToken() override;

    // What browser sign-in needs besides the service's own parts: the desktop that
    // opens the sign-in page, and (tests) the listener's port and timers.
    struct BrowserSignInSetup {
        Workspace* workspace = nullptr; // must outlive the service
        // 0: any free port the system picks, named in that attempt's redirect.
        quint16 callbackPort = AppConstants::oauthCallbackPort;
        OAuthLoopbackListener::TimerFactory makeTimer; // the wait's time-out, each connection's deadline
    };
    void setBrowserSignIn(BrowserSignInSetup setup);

    // Signs in in the user's browser: the sign-in page with PKCE, the redirect to the
    // loopback listener, the code exchange, the user's record, then the new session.
    // Nothing of the service changes before that last step. A call made while another
    // waits for its redirect cancels that one first.
    [[nodiscard]] QCoro::Task<tl::expected<void, AuthError>> signInViaBrowser();
    // Ends the sign-in waiting for its redirect (it fails as cancelled).
    void cancelBrowserSignIn();
    // The sign-in page of the attempt under way when the desktop could not open it in a
    // browser: the attempt still waits for its redirect, so the page works when the user
    // opens it by hand. Empty otherwise.
    const QUrl& unopenedSignInPage() const { return m_unopenedSignInPage; }

    // The profile. A reply applies only while the account and session it was asked for
    // are still the current ones; one that arrives after a sign-out or another sign-in
    // is dropped.
    // Re-reads the user's record and publishes it; failures are logged, never thrown.
    QCoro::Task<> refreshCurrentUser();
    [[nodiscard]] QCoro::Task<tl::expected<void, AuthError>> updateProfile(QString firstName, QString lastName);
    [[nodiscard]] QCoro::Task<tl::expected<void, AuthError>> updateAvatarPreset(QString presetID);
    // Stores the picture as the user's "avatar.jpg" and records its public address
    // (with a "v" that changes with every upload); returns that address.
    [[nodiscard]] QCoro::Task<tl::expected<QString, AuthError>> uploadAvatar(QByteArray imageData, QString mimeType);

    // The sign-in gate's retry after a saved-login problem; nothing while signed in.
    void retryLoadingSavedSession();
    // Ends the session here at once (memory and keychain), then tells the server in the
    // background. Never fails.
    QCoro::Task<> signOut();

    // A browser sign-in's result becomes the session.
    void adoptOAuthSession(const OAuthTokenResponse& tokens, const UserResponse& userResponse);
    // The backend's record of the user behind an access token.
    [[nodiscard]] QCoro::Task<tl::expected<UserResponse, AuthError>> fetchCurrentUser(const QString& accessToken);
    // A reply of "oauth/token": 2xx decodes; other statuses map to an AuthError, carried
    // in a RefreshHTTPFailure for a refresh.
    [[nodiscard]] static tl::expected<OAuthTokenResponse, std::variant<AuthError, RefreshHTTPFailure>>
    decodeOAuthTokenResponse(const HttpAnswer& answer, bool isRefresh);

    // The "exp" of a JSON Web Token; nothing when the token is not one or has no number there.
    static std::optional<QDateTime> tokenExpirationDate(const QString& token);
    static bool shouldClearSessionAfterRefresh(std::optional<int> statusCode);

    // A request to the auth API with the "apikey" header and a 60 s time-out.
    HttpRequest makeRequest(const QString& path, const QList<std::pair<QString, QString>>& query = {}) const;

signals:
    // Once, when the saved session has been read (the user's change, if any, came first).
    void savedSessionRestored();
    void userChanged();
    void savedSessionIssueChanged();
    void unopenedSignInPageChanged();

private:
    class RefreshCompletion;
    struct InFlightRefresh {
        QUuid id;
        std::shared_ptr<RefreshCompletion> done;
        HttpCancellation cancellation;
    };
    // Why one refresh failed: a status from the server, an error of ours, or no answer.
    using RefreshFailure = std::variant<RefreshHTTPFailure, AuthError, NetworkError>;

    enum class RestoreState { notRead, reading, done };
    // A question about the session before the keychain was read reads it first.
    void restoreIfAsked() const
    {
        if (m_restore == RestoreState::notRead)
            const_cast<AuthService*>(this)->restoreSavedSession();
    }
    // Token requests wait here until the saved session has been read.
    QCoro::Task<> untilRestored();

    bool isTokenNearExpiry(const QString& token, double bufferSeconds) const;
    bool isTokenExpired(const QString& token) const;

    QCoro::Task<> refreshAccessToken();
    QCoro::Task<> runRefresh(QString refreshToken, SessionGrant grant, quint64 epoch,
        std::shared_ptr<RefreshCompletion> done, HttpCancellation cancellation);
    QCoro::Task<std::optional<RefreshFailure>> refreshPasswordSession(
        QString refreshToken, quint64 epoch, HttpCancellation cancellation);
    QCoro::Task<std::optional<RefreshFailure>> refreshOAuthSession(
        QString refreshToken, quint64 epoch, HttpCancellation cancellation);
    [[nodiscard]] QCoro::Task<tl::expected<void, AuthError>> exchangeOAuthCode(
        QString code, QString verifier, QString clientID, QUrl redirectURI);
    [[nodiscard]] QCoro::Task<tl::expected<UserResponse, AuthError>> putUserMetadata(
        QMap<QString, QString> entries, quint64 epoch);
    void applyCurrentUser(const UserResponse& record);
    bool isSameAccount(quint64 epoch, const std::optional<QString>& userID) const;
    void handleRefreshFailure(const QString& kind, const RefreshFailure& failure);
    void scheduleRefresh();
    void refreshPeriodElapsed();
    [[nodiscard]] QCoro::Task<tl::expected<HttpAnswer, AuthError>> sendWithRetry(HttpRequest request);

    void adoptSession(const AuthResponse& response);
    void commitSession();
    void loadFromKeychain();
    void loadLegacySession();
    void saveToKeychain();
    void clearTokens();
    void recordSavedSessionIssue(std::int32_t status, const QString& key);
    void setUser(std::optional<AuthUser> user);
    void setSavedSessionIssue(std::optional<SavedSessionIssue> issue);
    void setUnopenedSignInPage(const QUrl& page);

    Logger m_log { LogCategory::auth };
    SecretStore& m_keychain;
    BackendHTTP& m_session;
    QUrl m_baseURL;
    QUrl m_authorizationEndpoint;
    QString m_anonKey;
    std::optional<AuthUser> m_user;
    std::optional<SavedSessionIssue> m_savedSessionIssue;
    std::unique_ptr<ContinuousTimer> m_refreshTimer;
    quint64 m_refreshLoopGeneration = 0;
    std::optional<InFlightRefresh> m_inFlightRefresh;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    SessionGrant m_sessionGrant = SessionGrant::password;
    RestoreState m_restore = RestoreState::notRead;
    // Changes whenever the session ends or another one is signed in: a refresh reply
    // is applied only to the session it was started for.
    quint64 m_sessionEpoch = 0;
    WallClock m_now;
    BrowserSignInSetup m_browserSignIn;
    // The listener of the browser sign-in in progress, if any.
    QPointer<OAuthLoopbackListener> m_browserListener;
    QUrl m_unopenedSignInPage;
};

// Signs out of the service if it is still there: for callers that start the sign-out
// and go on, holding only a guarded pointer.
QCoro::Task<> signOutOf(QPointer<AuthService> auth);

} // namespace quorvik

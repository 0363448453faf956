/*
 * Holds the signed-in session, keeps its tokens fresh, saves it in the keychain and hands out
 * access tokens. Token requests wait for the saved session to be read and share one refresh in
 * flight; the tokens it brings are stored in the members, saved, and the refresh timer is started
 * again. The browser sign-in replaces the session as a whole. Sign-out and a new sign-in raise
 * m_sessionEpoch, by which a late reply for the earlier session is recognised and dropped.
 * Coroutines can outlive the service, so they check a QPointer after a suspension before they
 * touch members.
 */
#include "Account/AuthService.h"

#include "Account/OAuthAuthorizationRequest.h"
#include "Account/OAuthFormEncoding.h"
#include "Account/OAuthSecurity.h"
#include "Backend/LogRedaction.h"
#include "Config/AppConstants.h"
#include "Utilities/FireAndForget.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>

#include <algorithm>

namespace quorvik {

// Fires once when a refresh has ended (or was abandoned by a sign-out); every caller
// that waits for the refresh in flight waits for this.
class AuthService::RefreshCompletion : public QObject {
    Q_OBJECT
public:
    // Must be asked before awaiting finished(): a signal already sent does not wake a coroutine
    // that starts waiting afterwards.
    bool isFinished() const { return m_finished; }
    void finish()
    {
        // Finishing twice is normal: clearTokens or adoptOAuthSession ends the wait early, and
        // runRefresh calls this again when its request returns.
        if (m_finished)
            return;
        // Set before the signal, so that whoever it wakes already sees the refresh as finished.
        m_finished = true;
        emit finished();
    }

signals:
    void finished();

private:
    bool m_finished = false;
};

namespace {

constexpr std::chrono::milliseconds requestTimeout { 60'000 };

// co_return hands its operand on as an rvalue: a member must go out as a copy.
std::optional<QString> copy(const std::optional<QString>& token)
{
    return token;
}

// An empty token counts as none, so it is neither handed out nor saved.
bool isPresent(const std::optional<QString>& token)
{
    return token && !token->isEmpty();
}

// Tells the server the session has ended. Holds nothing of the service, so it may
// outlive it; the answer, whatever it is, changes nothing.
QCoro::Task<> sendLogout(BackendHTTP& session, HttpRequest request)
{
    // The transport is held by reference and has to outlive this send, even though the service
    // need not.
    co_await session.send(std::move(request));
}

} // namespace

// The separate keychain items of the older layout. loadLegacySession reads them; saveToKeychain
// removes them once the single item is written, and clearTokens removes them with it.
const QStringList& AuthService::legacyItems()
{
    static const QStringList items { QStringLiteral("access_token"), QStringLiteral("refresh_token"),
        QStringLiteral("session_grant"), QStringLiteral("user") };
    return items;
}

// A null timer or an empty clock is replaced by the real one. When the session is restored at
// construction, its signals go out before a caller can connect to them, so the caller has to read
// the state afterwards.
AuthService::AuthService(QUrl baseURL, QUrl authorizationEndpoint, QString anonKey, BackendHTTP& session,
    SecretStore& keychain, std::unique_ptr<ContinuousTimer> refreshTimer, WallClock now, SessionRestore restore,
    QObject* parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_session(session)
    , m_baseURL(std::move(baseURL))
    , m_authorizationEndpoint(std::move(authorizationEndpoint))
    , m_anonKey(std::move(anonKey))
    , m_refreshTimer(refreshTimer ? std::move(refreshTimer) : std::make_unique<ContinuousTimer>())
    , m_now(now ? std::move(now) : WallClock([] { return QDateTime::currentDateTimeUtc(); }))
{
    // Connected before the restore below, which may already start the timer.
    connect(m_refreshTimer.get(), &ContinuousTimer::timeout, this, &AuthService::refreshPeriodElapsed);
    if (restore == SessionRestore::atConstruction)
        restoreSavedSession();
}

void AuthService::restoreSavedSession()
{
    // The read runs once: the state moves from notRead through reading to done, and a call in
    // either later state does nothing.
    if (m_restore != RestoreState::notRead)
        return;
    // Reading: what the read's own signals make observers ask is answered from what
    // has been read so far, never by reading again.
    m_restore = RestoreState::reading;
    loadFromKeychain();
    if (isSignedIn())
        scheduleRefresh();
    // Set before the signal, so that a woken waiter finds the restore complete. It is also reached
    // when nothing was saved or the keychain failed, so waiters are released in those cases too.
    m_restore = RestoreState::done;
    emit savedSessionRestored();
}

// Only waits and does not start the read; that takes a call to restoreSavedSession.
QCoro::Task<> AuthService::untilRestored()
{
    if (m_restore != RestoreState::done)
        co_await qCoro(this, &AuthService::savedSessionRestored);
}

AuthService::~AuthService()
{
    // Calls off the refresh request and any browser attempt still waiting, as nobody is left to
    // take their results.
    if (m_inFlightRefresh)
        m_inFlightRefresh->cancellation.cancel();
    cancelBrowserSignIn();
}

// --- Requests ---

HttpRequest AuthService::makeRequest(const QString& path, const QList<std::pair<QString, QString>>& query) const
{
    QUrl url = AppConstants::appendingPath(m_baseURL, path);
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (const auto& [name, value] : query)
            items.addQueryItem(name, value);
        url.setQuery(items);
    }
    // Starts as a GET without a bearer token; callers set the method, body and token they need
    // afterwards.
    HttpRequest request = HttpRequest::get(url).withTimeout(requestTimeout);
    request.headers.set("apikey", m_anonKey.toUtf8());
    return request;
}

QCoro::Task<tl::expected<HttpAnswer, AuthError>> AuthService::sendWithRetry(HttpRequest request)
{
    QPointer<AuthService> self(this);
    // Taken before the first suspension, so the retry can still go out when the service has gone;
    // only the log line needs the service.
    BackendHTTP& session = m_session;
    // Passed without a move, because the same request may be needed for the second send.
    HttpResult result = co_await session.send(request);
    // Only a lost connection is tried again, and only once. An answer with a failing status counts
    // as a result and is returned as it is.
    if (!result && result.error().code == NetworkError::NetworkConnectionLost) {
        if (self)
            m_log.info(QStringLiteral("Connection lost before send — retrying once"));
        result = co_await session.send(request);
    }
    if (!result)
        co_return tl::unexpected(AuthError::network(result.error().description));
    co_return std::move(*result);
}

// Takes the token as an argument so that a browser sign-in can fetch the user before its tokens
// are adopted. The reference is read only before the first suspension.
QCoro::Task<tl::expected<UserResponse, AuthError>> AuthService::fetchCurrentUser(const QString& accessToken)
{
    HttpRequest request = makeRequest(QStringLiteral("user"));
    request.withBearerToken(accessToken);
    const auto answer = co_await sendWithRetry(std::move(request));
    if (!answer)
        co_return tl::unexpected(answer.error());
    if (answer->status != 200)
        co_return tl::unexpected(authError(answer->status, answer->body, AuthEndpoint::general));
    auto record = UserResponse::decode(answer->body);
    if (!record)
        co_return tl::unexpected(AuthError::decoding(record.error().description()));
    co_return *record;
}

tl::expected<OAuthTokenResponse, std::variant<AuthError, RefreshHTTPFailure>> AuthService::decodeOAuthTokenResponse(
    const HttpAnswer& answer, bool isRefresh)
{
    if (!answer.isSuccess()) {
        // A refresh failure keeps its HTTP status, because handleRefreshFailure decides by it
        // whether the session ends. With isRefresh false the error is always a plain AuthError,
        // which exchangeOAuthCode relies on when it unpacks the variant.
        const AuthError error = authError(answer.status, answer.body, AuthEndpoint::general);
        if (isRefresh)
            return tl::unexpected(RefreshHTTPFailure { answer.status, error });
        return tl::unexpected(error);
    }
    auto tokens = OAuthTokenResponse::decode(answer.body);
    // A successful status with an unreadable body is a plain AuthError in both cases, so during a
    // refresh it does not end the session.
    if (!tokens)
        return tl::unexpected(AuthError::decoding(tokens.error().description()));
    return *tokens;
}

// --- Token expiry ---

std::optional<QDateTime> AuthService::tokenExpirationDate(const QString& token)
{
    // The token is read as a JWT: header, payload and signature, separated by dots. Empty parts
    // are kept, so a token ending in a dot still counts three. Only the payload is read; the
    // signature is not checked here.
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    QString payload = pieces.at(1);
    // JWTs leave the padding out, so it is put back: a payload of 10 characters gets two "=" to
    // reach 12.
    while (payload.size() % 4 != 0)
        payload.append(QLatin1Char('='));
    // Changes the URL-safe alphabet into the standard one that the decoder below expects.
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    // Checked before toLatin1, which would replace characters it cannot represent instead of
    // reporting them.
    for (const QChar c : payload) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    if (!document.isObject())
        return std::nullopt;
    // The claim counts seconds since 1970 and must be a JSON number; a numeric string gives no
    // expiry.
    const QJsonValue exp = document.object().value(QStringLiteral("exp"));
    if (!exp.isDouble())
        return std::nullopt;
    // Clamped first: a number beyond the range of a date (1e300, say) has no integer
    // value, and the token then lasts as long as a date can.
    constexpr double latestMs = 9.2e18; // about 291 million years on either side of 1970
    // For example, 1700000000 seconds become 1700000000000 milliseconds.
    const double ms = std::clamp(exp.toDouble() * 1000.0, -latestMs, latestMs);
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

// With 30 seconds left and a buffer of 60, 30000 is below 60000 and the token is near expiry. One
// already expired gives a negative number and counts too. A token whose expiry cannot be read does
// not count, so it is used as it is.
bool AuthService::isTokenNearExpiry(const QString& token, double bufferSeconds) const
{
    const auto expiry = tokenExpirationDate(token);
    return expiry && double(m_now().msecsTo(*expiry)) < bufferSeconds * 1000.0;
}

bool AuthService::isTokenExpired(const QString& token) const
{
    // A token that expires at this very moment is already expired; one without a readable expiry
    // is not.
    const auto expiry = tokenExpirationDate(token);
    return expiry && *expiry <= m_now();
}

// Only these two statuses mean that the refresh token was refused. No status, or another one such
// as 429 or 500, keeps the session for a later attempt.
bool AuthService::shouldClearSessionAfterRefresh(std::optional<int> statusCode)
{
    return statusCode == 400 || statusCode == 401;
}

// --- Handing out tokens ---

QCoro::Task<std::optional<QString>> AuthService::currentAccessToken()
{
    QPointer<AuthService> self(this);
    // Until the saved session has been read, missing tokens do not mean that the user is signed
    // out.
    if (!isSessionRestored()) {
        auto restored = untilRestored();
        co_await restored;
        if (!self)
            co_return std::nullopt;
    }
    // Two cases refresh first: an access token about to run out, and a refresh token without an
    // access token. The refresh reports nothing back; its outcome is read from the members
    // afterwards.
    if (isPresent(m_accessToken) && isTokenNearExpiry(*m_accessToken, nearExpiryBuffer)) {
        m_log.info(QStringLiteral("Access token near expiry — refreshing before use"));
        co_await refreshAccessToken();
    } else if (!isPresent(m_accessToken) && m_refreshToken) {
        m_log.info(QStringLiteral("Restoring access token from saved refresh token"));
        co_await refreshAccessToken();
    }
    if (!self || !isPresent(m_accessToken))
        co_return std::nullopt;
    // When the refresh failed, the old token is still handed out as long as it is valid; only one
    // that has really expired is held back.
    if (isTokenExpired(*m_accessToken)) {
        m_log.error(QStringLiteral("Access token is expired and could not be refreshed"));
        co_return std::nullopt;
    }
    co_return copy(m_accessToken);
}

QCoro::Task<std::optional<QString>> AuthService::currentRealtimeAccessToken()
{
    if (!isSessionRestored()) {
        QPointer<AuthService> self(this);
        auto restored = untilRestored();
        co_await restored;
        if (!self)
            co_return std::nullopt;
    }
    // Splits the token's remaining life into three ranges: below realtimeWaitBuffer the caller
    // waits for currentAccessToken, up to nearExpiryBuffer it gets this token while a refresh
    // runs, and above that it just gets the token. The middle range exists only while
    // realtimeWaitBuffer is the smaller of the two.
    if (isPresent(m_accessToken) && !isTokenNearExpiry(*m_accessToken, realtimeWaitBuffer)) {
        if (isTokenNearExpiry(*m_accessToken, nearExpiryBuffer)) {
            m_log.info(QStringLiteral("Using still-valid token for live connection; refreshing in background"));
            fireAndForget(refreshAccessToken()); // not awaited: the live connection goes ahead with this token
        }
        co_return copy(m_accessToken);
    }
    co_return co_await currentAccessToken();
}

// --- Refreshing ---

QCoro::Task<> AuthService::refreshAccessToken()
{
    QPointer<AuthService> self(this);
    // A refresh is already running, so this caller joins it and sends nothing. The completion is
    // copied into a local because m_inFlightRefresh may be reset during the wait.
    if (m_inFlightRefresh) {
        const auto done = m_inFlightRefresh->done;
        if (!done->isFinished())
            co_await qCoro(done.get(), &RefreshCompletion::finished);
        co_return;
    }
    // Without a refresh token there is nothing to send, and the members stay as they are.
    if (!m_refreshToken)
        co_return;

    // No suspension from the check above to here: however many callers arrive
    // together, the first starts the only request and the others wait on it.
    const QUuid id = QUuid::createUuid();
    // Shared between this caller, those that join and runRefresh, so it stays valid when the entry
    // in m_inFlightRefresh is dropped.
    const auto done = std::make_shared<RefreshCompletion>();
    const HttpCancellation cancellation;
    m_inFlightRefresh = InFlightRefresh { id, done, cancellation };
    // The run gets copies of the token, grant and epoch as they are now, so a later change of
    // session does not alter what it sends or which session it belongs to.
    fireAndForget(runRefresh(*m_refreshToken, m_sessionGrant, m_sessionEpoch, done, cancellation));
    // The run can end before it ever suspends, for instance when no OAuth client ID is configured;
    // waiting for its signal then would not end.
    if (!done->isFinished())
        co_await qCoro(done.get(), &RefreshCompletion::finished);
    // While this caller waited, a sign-out may have dropped the entry and another refresh may have
    // taken its place; the id makes sure that only its own entry is cleared.
    if (self && m_inFlightRefresh && m_inFlightRefresh->id == id)
        m_inFlightRefresh.reset();
}

// Runs one refresh for the given grant and then wakes the waiters. The parameters are values, so
// the coroutine can finish without the service.
QCoro::Task<> AuthService::runRefresh(QString refreshToken, SessionGrant grant, quint64 epoch,
    std::shared_ptr<RefreshCompletion> done, HttpCancellation cancellation)
{
    QPointer<AuthService> self(this);
    const QString kind = grant == SessionGrant::oauth ? QStringLiteral("OAuth") : QStringLiteral("Token");
    // Two plain statements: g++ 12 destroys the result twice when co_await sits in
    // both arms of a conditional expression.
    std::optional<RefreshFailure> failure;
    if (grant == SessionGrant::oauth)
        failure = co_await refreshOAuthSession(refreshToken, epoch, cancellation);
    else
        failure = co_await refreshPasswordSession(refreshToken, epoch, cancellation);
    if (self) {
        // Checked before the failure, so that a 401 for a session already ended cannot clear the
        // one that replaced it. A successful refresh leaves the epoch unchanged.
        if (epoch != m_sessionEpoch)
            m_log.info(QStringLiteral("%1 refresh ended after its session did; reply not used"), kind);
        else if (failure)
            handleRefreshFailure(kind, *failure);
        else
            m_log.info(grant == SessionGrant::oauth ? QStringLiteral("OAuth token refreshed")
                                                    : QStringLiteral("Token refreshed"));
    }
    // Reached also when the service has gone or the refresh failed; without it the waiting callers
    // would hang.
    done->finish();
}

// Returns nothing both when the tokens were adopted and when the session had ended meanwhile;
// runRefresh tells the two apart by the epoch.
QCoro::Task<std::optional<AuthService::RefreshFailure>> AuthService::refreshPasswordSession(
    QString refreshToken, quint64 epoch, HttpCancellation cancellation)
{
    QPointer<AuthService> self(this);
    HttpRequest request
        = makeRequest(QStringLiteral("token"), { { QStringLiteral("grant_type"), QStringLiteral("refresh_token") } });
    request.method = "POST";
    request.withBody(refreshTokenBody(refreshToken), "application/json");
    // Sent directly and not through sendWithRetry, so the refresh token goes out once per attempt
    // and the request can be cancelled.
    const HttpResult result = co_await m_session.send(std::move(request), cancellation);
    if (!self || epoch != m_sessionEpoch)
        co_return std::nullopt; // the session it was for has ended: nothing to apply
    if (!result)
        co_return RefreshFailure(result.error());
    // The raw status travels beside the mapped error: the status decides about the session, the
    // error is what gets logged.
    if (result->status != 200)
        co_return RefreshFailure(RefreshHTTPFailure {
            result->status, authError(result->status, result->body, AuthEndpoint::passwordGrant) });
    const auto response = AuthResponse::decode(result->body);
    if (!response)
        co_return RefreshFailure(AuthError::decoding(response.error().description()));
    // No suspension lies between the epoch check and this call, so the tokens are stored for the
    // session that asked for them.
    adoptSession(*response);
    co_return std::nullopt;
}

QCoro::Task<std::optional<AuthService::RefreshFailure>> AuthService::refreshOAuthSession(
    QString refreshToken, quint64 epoch, HttpCancellation cancellation)
{
    QPointer<AuthService> self(this);
    const QString clientID = AppConstants::oauthClientID();
    // Ends before anything is sent. This is not an HTTP failure, so the saved session is kept.
    if (clientID.isEmpty())
        co_return RefreshFailure(AuthError::of(AuthError::Kind::oauthConfiguration));
    // Neither the API key nor a bearer token goes with this request.
    const QByteArray form = OAuthFormEncoding::encode({
        { QStringLiteral("client_id"), clientID },
        { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
        { QStringLiteral("refresh_token"), refreshToken },
    });
    HttpRequest request = HttpRequest::post(AppConstants::appendingPath(m_baseURL, QStringLiteral("oauth/token")), form,
        "application/x-www-form-urlencoded")
                              .withTimeout(requestTimeout);
    const HttpResult result = co_await m_session.send(std::move(request), cancellation);
    if (!self || epoch != m_sessionEpoch)
        co_return std::nullopt;
    if (!result)
        co_return RefreshFailure(result.error());
    auto tokens = decodeOAuthTokenResponse(*result, true);
    // The decoder's variant has two alternatives and RefreshFailure has more, so the error is
    // rewrapped from whichever one is held.
    if (!tokens)
        co_return std::visit([](const auto& e) { return RefreshFailure(e); }, tokens.error());
    // Both tokens are replaced together. The reply brings no user, so m_user stays and is saved
    // again beside the new tokens.
    m_accessToken = tokens->accessToken;
    m_refreshToken = tokens->refreshToken;
    m_sessionGrant = SessionGrant::oauth;
    saveToKeychain();
    scheduleRefresh();
    co_return std::nullopt;
}

// Only an HTTP refusal ends the session. Network trouble, an unreadable reply or missing
// configuration leaves tokens and keychain alone, so that a later refresh can still succeed.
void AuthService::handleRefreshFailure(const QString& kind, const RefreshFailure& failure)
{
    if (const auto* http = std::get_if<RefreshHTTPFailure>(&failure);
        http && shouldClearSessionAfterRefresh(http->statusCode)) {
        m_log.error(QStringLiteral("%1 refresh rejected by auth server; clearing session"), kind);
        // Also raises the epoch, stops the timer and wakes the waiters, who then find no token.
        clearTokens();
        return;
    }
    const QString code = std::visit([](const auto& e) { return LogRedaction::errorCode(e); }, failure);
    m_log.error(QStringLiteral("%1 refresh failed; keeping saved session: %2"), kind, code);
}

// Starts a new period. Raising the generation tells a refreshPeriodElapsed still waiting for its
// refresh that the loop has been restarted and is no longer its to continue.
void AuthService::scheduleRefresh()
{
    ++m_refreshLoopGeneration;
    m_refreshTimer->start(refreshPeriod);
}

void AuthService::refreshPeriodElapsed()
{
    // The next period starts when this refresh has ended, unless the refresh (by
    // committing a new session) or a sign-out restarted or stopped the loop meanwhile.
    fireAndForget([](QPointer<AuthService> self) -> QCoro::Task<> {
        // The pointer arrives as a parameter and not as a capture: parameters are copied into the
        // coroutine frame, while captures would vanish with the temporary lambda at the first
        // suspension.
        const quint64 generation = self->m_refreshLoopGeneration;
        co_await self->refreshAccessToken();
        // After a failure that kept the session the generation is unchanged, and the timer starts
        // here. After a success scheduleRefresh has already started it, and after a sign-out it
        // must stay stopped.
        if (self && generation == self->m_refreshLoopGeneration)
            self->m_refreshTimer->start(refreshPeriod);
    }(QPointer<AuthService>(this)));
}

// --- Adopting a session ---

void AuthService::adoptSession(const AuthResponse& response)
{
    // Takes over a password refresh. The epoch is not raised, because this is still the same
    // session with newer tokens.
    m_accessToken = response.accessToken;
    m_refreshToken = response.refreshToken;
    m_sessionGrant = SessionGrant::password;
    // Emits userChanged, so the tokens are set first: an observer that asks for one then gets the
    // new token.
    setUser(authUser(response.user));
    commitSession();
}

void AuthService::adoptOAuthSession(const OAuthTokenResponse& tokens, const UserResponse& userResponse)
{
    restoreIfAsked(); // the saved session is read before this one replaces it
    // Another sign-in: a refresh still running for the previous session must not land.
    ++m_sessionEpoch;
    if (m_inFlightRefresh) {
        m_inFlightRefresh->cancellation.cancel();
        // Kept in a local because the reset drops the entry's own hold on it, and finish must
        // still be called for the waiters.
        const auto done = m_inFlightRefresh->done;
        m_inFlightRefresh.reset();
        done->finish();
    }
    m_accessToken = tokens.accessToken;
    m_refreshToken = tokens.refreshToken;
    m_sessionGrant = SessionGrant::oauth;
    setUser(authUser(userResponse));
    commitSession();
}

// Tokens, grant and user must be set before this call, since the save writes them as they stand.
// Having a session also settles any earlier trouble with reading the saved one.
void AuthService::commitSession()
{
    setSavedSessionIssue(std::nullopt);
    saveToKeychain();
    scheduleRefresh();
}

// --- Browser sign-in ---

void AuthService::setBrowserSignIn(BrowserSignInSetup setup)
{
    // signInViaBrowser reads the port, the timer factory and the workspace from this setup, so it
    // has to be in place before an attempt starts.
    m_browserSignIn = std::move(setup);
}

void AuthService::cancelBrowserSignIn()
{
    // The listener is owned by the signInViaBrowser call that is waiting on it. Cancelling makes
    // that call return browserLoginCancelled.
    if (m_browserListener)
        m_browserListener->cancel();
}

void AuthService::setUnopenedSignInPage(const QUrl& page)
{
    // Observers hear only of real changes, so clearing an empty page is silent.
    if (page == m_unopenedSignInPage)
        return;
    m_unopenedSignInPage = page;
    emit unopenedSignInPageChanged();
}

namespace {

// The listener goes when the event loop next runs: it may be finishing inside one of
// its own signals when its last holder lets go.
std::shared_ptr<OAuthLoopbackListener> makeListener(
    quint16 port, const QString& state, const OAuthLoopbackListener::TimerFactory& makeTimer)
{
    return std::shared_ptr<OAuthLoopbackListener>(
        new OAuthLoopbackListener(port, state, makeTimer), [](OAuthLoopbackListener* l) { l->deleteLater(); });
}

QUrl callbackURL(quint16 port)
{
    // The configured port uses the configured address unchanged; any other number is put into the
    // same kind of loopback address, so port 49152 ends up in place of %1.
    if (port == AppConstants::oauthCallbackPort)
        return AppConstants::oauthCallbackURL();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/oauth/callback").arg(port));
}

AuthError loopbackFailure(const OAuthLoopbackError& error)
{
    // A cancelled attempt keeps its own kind, so it can be told apart from a listener that failed;
    // other failures carry their description.
    if (error.kind == OAuthLoopbackError::Kind::cancelled)
        return AuthError::of(AuthError::Kind::browserLoginCancelled);
    return AuthError::oauth(error.description());
}

} // namespace

QCoro::Task<tl::expected<void, AuthError>> AuthService::signInViaBrowser()
{
    QPointer<AuthService> self(this);
    const QString clientID = AppConstants::oauthClientID();
    if (clientID.isEmpty())
        co_return tl::unexpected(AuthError::of(AuthError::Kind::oauthConfiguration));
    // The challenge goes out with the page, while the verifier stays in this coroutine until the
    // code is exchanged, which ties the exchange to this attempt.
    const OAuthPKCEPair pkce = OAuthSecurity::makePKCEPair();
    const QString state = OAuthSecurity::makeState();
    const quint16 port = m_browserSignIn.callbackPort;
    OAuthAuthorizationRequest page { m_authorizationEndpoint, clientID, callbackURL(port), state, pkce.challenge };
    // The page is tried before the earlier attempt is cancelled, so a bad configuration does not
    // disturb one that is still waiting.
    if (!page.url())
        co_return tl::unexpected(AuthError::of(AuthError::Kind::oauthConfiguration));

    // An attempt still waiting holds the port: it gives way to this one.
    cancelBrowserSignIn();
    setUnopenedSignInPage(QUrl());
    const auto listener = makeListener(port, state, m_browserSignIn.makeTimer);
    // Only a pointer for cancelBrowserSignIn; the shared pointer in this coroutine keeps the
    // listener alive.
    m_browserListener = listener.get();
    // Listening starts before the browser is opened, so that the redirect finds the port ready.
    if (const auto started = listener->start(); !started)
        co_return tl::unexpected(loopbackFailure(started.error()));
    // The redirect names the port listened on: the one asked for, or the one the
    // system picked for port 0.
    page.redirectURI = callbackURL(listener->port());
    const QUrl redirectURI = page.redirectURI;
    // Built a second time because the redirect address may have changed with the port.
    const auto url = page.url();
    if (!url) {
        listener->cancel();
        co_return tl::unexpected(AuthError::of(AuthError::Kind::oauthConfiguration));
    }

    // Only the host is logged, which keeps the state and the challenge of the full address out of
    // the log.
    const QString host = url->host(QUrl::FullyEncoded);
    m_log.info(QStringLiteral("Opening browser sign-in at %1"), Public(host.isEmpty() ? QStringLiteral("?") : host));
    if (!m_browserSignIn.workspace || !m_browserSignIn.workspace->openURL(*url)) {
        // No browser took the page (no handler for it, say). The attempt keeps waiting:
        // the page still works when the user opens it by hand, which the sign-in card
        // offers, reporting meanwhile that the browser could not be opened.
        m_log.error(QStringLiteral("Could not open the browser for sign-in; waiting for the page opened by hand"));
        setUnopenedSignInPage(*url);
    }

    // Bounded by browserCallbackWait, so a page that is left open does not hold the port for good.
    auto waiting = listener->waitForCallback(browserCallbackWait);
    const OAuthLoopbackListener::Result callback = co_await waiting;
    listener->cancel(); // nothing when it has finished already
    if (!self)
        co_return tl::unexpected(AuthError::of(AuthError::Kind::browserLoginCancelled));
    // A later attempt has its own page by now.
    if (self->m_unopenedSignInPage == *url)
        self->setUnopenedSignInPage(QUrl());
    if (!callback)
        co_return tl::unexpected(loopbackFailure(callback.error()));
    // The listener let only this state through; checked again before anything else of
    // the redirect is looked at.
    if (callback->state != state)
        co_return tl::unexpected(AuthError::of(AuthError::Kind::invalidOAuthState));
    if (callback->error) {
        // The user refusing on the page is treated like a cancelled attempt, not as a failure to
        // explain.
        if (*callback->error == u"access_denied")
            co_return tl::unexpected(AuthError::of(AuthError::Kind::browserLoginCancelled));
        co_return tl::unexpected(AuthError::oauth(callback->errorDescription.value_or(*callback->error)));
    }
    if (!callback->code || callback->code->isEmpty())
        co_return tl::unexpected(AuthError::oauth(QStringLiteral("The browser did not return an authorization code.")));

    // The exchange must name the same client and redirect address as the page did, or the server
    // refuses the code.
    auto exchanging = exchangeOAuthCode(*callback->code, pkce.verifier, clientID, redirectURI);
    const auto exchanged = co_await exchanging;
    if (!exchanged)
        co_return tl::unexpected(exchanged.error());
    if (self)
        m_log.info(QStringLiteral("Signed in through system browser"));
    co_return {};
}

QCoro::Task<tl::expected<void, AuthError>> AuthService::exchangeOAuthCode(
    QString code, QString verifier, QString clientID, QUrl redirectURI)
{
    QPointer<AuthService> self(this);
    const QByteArray form = OAuthFormEncoding::encode({
        { QStringLiteral("client_id"), clientID },
        { QStringLiteral("code"), code },
        { QStringLiteral("code_verifier"), verifier },
        { QStringLiteral("grant_type"), QStringLiteral("authorization_code") },
        { QStringLiteral("redirect_uri"), redirectURI.toString(QUrl::FullyEncoded) },
    });
    // Sent once, with neither the API key nor a bearer token.
    HttpRequest request = HttpRequest::post(AppConstants::appendingPath(m_baseURL, QStringLiteral("oauth/token")), form,
        "application/x-www-form-urlencoded")
                              .withTimeout(requestTimeout);
    BackendHTTP& session = m_session;
    auto sending = session.send(std::move(request));
    const HttpResult result = co_await sending;
    if (!self)
        co_return tl::unexpected(AuthError::of(AuthError::Kind::browserLoginCancelled));
    if (!result)
        co_return tl::unexpected(AuthError::network(result.error().description));
    // Passing false means that a failure here holds a plain AuthError, so the std::get below
    // cannot throw.
    const auto tokens = decodeOAuthTokenResponse(*result, false);
    if (!tokens)
        co_return tl::unexpected(std::get<AuthError>(tokens.error()));

    // The user's record first: until it is in, nothing is stored.
    auto fetching = fetchCurrentUser(tokens->accessToken);
    const auto user = co_await fetching;
    if (!self)
        co_return tl::unexpected(AuthError::of(AuthError::Kind::browserLoginCancelled));
    if (!user)
        co_return tl::unexpected(user.error());
    // The exits above leave the members untouched, so a failed sign-in keeps the session that was
    // there before.
    adoptOAuthSession(*tokens, *user);
    co_return {};
}

// --- Profile and avatar ---

namespace {

std::optional<QString> idOf(const std::optional<AuthUser>& user)
{
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

QString bodyText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    // A body that is not valid UTF-8 gives an empty text and not one with replacement characters.
    return decoder.hasError() ? QString() : text;
}

// The backend project URL with a storage path and the user's id as one path segment,
// so an id holding "/", "?" or "#" cannot reach another object.
QUrl avatarURL(const QString& storagePath, const QString& userID)
{
    QUrl url = AppConstants::supabaseURL();
    if (url.isEmpty())
        return {};
    QString path = url.path(QUrl::FullyEncoded);
    // Trailing slashes are cut so that the part added below does not begin with a double slash.
    while (path.endsWith(u'/'))
        path.chop(1);
    // An id such as "a/b" becomes "a%2Fb" and stays a single segment.
    path += u'/' + storagePath + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(userID))
        + QStringLiteral("/avatar.jpg");
    // The path is already percent-encoded, and this mode keeps it so; a decoded-mode call would
    // encode the "%" again and turn "%2F" into "%252F".
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

} // namespace

// True while the session noted before a wait is still the current one. When no user was known at
// that time, the epoch alone decides.
bool AuthService::isSameAccount(quint64 epoch, const std::optional<QString>& userID) const
{
    return epoch == m_sessionEpoch && (!userID || idOf(m_user) == userID);
}

void AuthService::applyCurrentUser(const UserResponse& record)
{
    setUser(authUser(record));
    saveToKeychain();
}

QCoro::Task<> AuthService::refreshCurrentUser()
{
    QPointer<AuthService> self(this);
    auto getting = currentAccessToken();
    const std::optional<QString> token = co_await getting;
    if (!self || !token)
        co_return;
    // Read after the token has arrived and with no suspension in between, so epoch and id belong
    // to the session that gave the token.
    const quint64 epoch = m_sessionEpoch;
    const std::optional<QString> userID = idOf(m_user);
    auto fetching = fetchCurrentUser(*token);
    const auto record = co_await fetching;
    if (!self)
        co_return;
    if (!record) {
        m_log.error(QStringLiteral("Current-user refresh failed: %1"), Public(record.error().logCode()));
        co_return;
    }
    // The record must also be for the user already shown; a session that has no user yet accepts
    // whichever record its token returned.
    if (!isSameAccount(epoch, userID) || (m_user && m_user->id != record->id)) {
        m_log.info(QStringLiteral("Current-user refresh ended after its session did; reply not used"));
        co_return;
    }
    applyCurrentUser(*record);
}

// Sends the change and returns the server's record without applying it. The caller passes the
// epoch it noted before any waiting, and afterwards updates only the fields it changed.
QCoro::Task<tl::expected<UserResponse, AuthError>> AuthService::putUserMetadata(
    QMap<QString, QString> entries, quint64 epoch)
{
    QPointer<AuthService> self(this);
    auto getting = currentAccessToken();
    const std::optional<QString> token = co_await getting;
    // A token of another session than the one the change was asked in would write the
    // change into another account.
    if (!self || !token || epoch != m_sessionEpoch)
        co_return tl::unexpected(AuthError::of(AuthError::Kind::notSignedIn));
    HttpRequest request = makeRequest(QStringLiteral("user"));
    request.method = "PUT";
    request.withBody(userMetadataBody(entries), "application/json");
    request.withBearerToken(*token);
    auto sending = sendWithRetry(std::move(request));
    const auto answer = co_await sending;
    if (!answer)
        co_return tl::unexpected(answer.error());
    // The body is passed on as plain text with its status and is not mapped through authError.
    if (answer->status != 200)
        co_return tl::unexpected(AuthError::server(answer->status, bodyText(answer->body)));
    auto record = UserResponse::decode(answer->body);
    if (!record)
        co_return tl::unexpected(AuthError::decoding(record.error().description()));
    co_return *record;
}

QCoro::Task<tl::expected<void, AuthError>> AuthService::updateProfile(QString firstName, QString lastName)
{
    QPointer<AuthService> self(this);
    // Noted before the first wait, so that a sign-out or another sign-in during either the token
    // wait or the request is noticed.
    const quint64 epoch = m_sessionEpoch;
    const std::optional<QString> userID = idOf(m_user);
    QMap<QString, QString> entries { { QStringLiteral("first_name"), firstName },
        { QStringLiteral("last_name"), lastName } };
    auto putting = putUserMetadata(std::move(entries), epoch);
    const auto reply = co_await putting;
    if (!reply)
        co_return tl::unexpected(reply.error());
    // The server has accepted the change by now, so this is still a success; only the local copy
    // is left alone.
    if (!self || !m_user || !isSameAccount(epoch, userID))
        co_return {}; // the account it was for is no longer signed in
    // Copied from the current user and not from one taken before the wait, so changes made to
    // other fields meanwhile are kept.
    AuthUser updated = *m_user;
    // The names come from the reply and not from the arguments, so the profile shows what the
    // server stored; a reply without metadata unsets them.
    updated.firstName = reply->userMetadata ? reply->userMetadata->firstName : std::nullopt;
    updated.lastName = reply->userMetadata ? reply->userMetadata->lastName : std::nullopt;
    setUser(updated);
    saveToKeychain();
    m_log.info(QStringLiteral("Profile updated"));
    co_return {};
}

QCoro::Task<tl::expected<void, AuthError>> AuthService::updateAvatarPreset(QString presetID)
{
    QPointer<AuthService> self(this);
    const quint64 epoch = m_sessionEpoch;
    const std::optional<QString> userID = idOf(m_user);
    QMap<QString, QString> entries { { QStringLiteral("avatar_preset"), presetID } };
    auto putting = putUserMetadata(std::move(entries), epoch);
    const auto reply = co_await putting;
    if (!reply)
        co_return tl::unexpected(reply.error());
    // As in updateProfile, a change of account during the request leaves the local user alone but
    // is no error.
    if (!self || !m_user || !isSameAccount(epoch, userID))
        co_return {};
    AuthUser updated = *m_user;
    // The stored preset is taken from the reply; names and picture address stay as they are.
    updated.avatarPreset = reply->userMetadata ? reply->userMetadata->avatarPreset : std::nullopt;
    setUser(updated);
    saveToKeychain();
    m_log.info(QStringLiteral("Preset avatar updated"));
    co_return {};
}

QCoro::Task<tl::expected<QString, AuthError>> AuthService::uploadAvatar(QByteArray imageData, QString mimeType)
{
    QPointer<AuthService> self(this);
    auto getting = currentAccessToken();
    const std::optional<QString> token = co_await getting;
    // The user is needed as well as the token, because the id forms part of the storage path.
    if (!self || !token || !m_user)
        co_return tl::unexpected(AuthError::of(AuthError::Kind::notSignedIn));
    const AuthUser taken = *m_user;
    const quint64 epoch = m_sessionEpoch;
    // The same picture has two addresses: this one takes the upload, the public one is what the
    // profile stores.
    const QUrl uploadURL = avatarURL(QStringLiteral("storage/v1/object/avatars"), taken.id);
    QUrl publicURL = avatarURL(QStringLiteral("storage/v1/object/public/avatars"), taken.id);
    // A status of 0 marks a failure that came before any HTTP answer.
    if (uploadURL.isEmpty() || publicURL.isEmpty())
        co_return tl::unexpected(AuthError::uploadFailed(0, QStringLiteral("No storage address is configured.")));

    // Built by hand and not with makeRequest, because storage lies under the project address and
    // not under m_baseURL; the API key therefore has to be set here.
    HttpRequest request = HttpRequest::make("PUT", uploadURL).withTimeout(requestTimeout);
    request.headers.set("apikey", m_anonKey.toUtf8());
    request.withBearerToken(*token);
    request.headers.set("Content-Type", mimeType.toUtf8());
    request.headers.set("x-upsert", "true"); // replaces the picture already there
    request.body = imageData;
    auto sending = sendWithRetry(std::move(request));
    const auto answer = co_await sending;
    if (!answer)
        co_return tl::unexpected(answer.error());
    if (!answer->isSuccess())
        co_return tl::unexpected(AuthError::uploadFailed(answer->status, bodyText(answer->body)));
    // The picture is already stored, but its address must not be written into the profile of
    // whoever is signed in now.
    if (!self || !isSameAccount(epoch, taken.id))
        co_return tl::unexpected(AuthError::of(AuthError::Kind::notSignedIn));

    // A new "v" with every upload, so no cached copy of the earlier picture is shown.
    publicURL.setQuery(QStringLiteral("v=") + QString::number(m_now().toMSecsSinceEpoch()));
    const QString address = publicURL.toString(QUrl::FullyEncoded);
    // Choosing a picture blanks the preset in the same request, so the profile does not keep both.
    QMap<QString, QString> entries { { QStringLiteral("avatar_url"), address },
        { QStringLiteral("avatar_preset"), QString() } };
    auto putting = putUserMetadata(std::move(entries), epoch);
    const auto reply = co_await putting;
    if (!reply)
        co_return tl::unexpected(reply.error());
    // When the account has changed during the last request, only the local update is skipped; the
    // address is still returned.
    if (self && isSameAccount(epoch, taken.id)) {
        AuthUser updated = taken;
        updated.avatarURL = reply->userMetadata ? reply->userMetadata->avatarURL : std::nullopt;
        updated.avatarPreset = std::nullopt;
        setUser(updated);
        saveToKeychain();
        m_log.info(QStringLiteral("Avatar uploaded"));
    }
    co_return address;
}

// --- The saved session ---

void AuthService::loadFromKeychain()
{
    // Clears the issue of an earlier attempt first; it is set again only if this read fails too.
    setSavedSessionIssue(std::nullopt);
    const QString key = QString::fromLatin1(sessionItem);
    const KeychainReadResult read = m_keychain.read(key);
    switch (read.kind) {
    case KeychainReadResult::Kind::failed:
        // A failed read is not taken for an empty keychain: the older items are not tried and
        // nothing is written, so that a retry can still find the session.
        recordSavedSessionIssue(read.status, key);
        return;
    case KeychainReadResult::Kind::notFound:
        loadLegacySession();
        return;
    case KeychainReadResult::Kind::found:
        break;
    }
    const auto stored = StoredSession::decode(read.text.toUtf8());
    // Both tokens must be present and not empty, or the item counts as unusable and the older
    // layout gets its turn.
    if (!stored || stored->accessToken.isEmpty() || stored->refreshToken.isEmpty()) {
        loadLegacySession(); // the unusable item stays until the next save replaces it
        return;
    }
    m_accessToken = stored->accessToken;
    m_refreshToken = stored->refreshToken;
    // An unknown grant is treated as a password session and does not cost the user the sign-in.
    m_sessionGrant = quorvik::sessionGrant(stored->sessionGrant).value_or(SessionGrant::password);
    setUser(stored->user);
}

void AuthService::loadLegacySession()
{
    QHash<QString, QString> found;
    for (const QString& key : legacyItems()) {
        const KeychainReadResult read = m_keychain.read(key);
        // One failed read gives up the whole attempt before any member is set, so a session is not
        // put together from half of its items.
        if (read.kind == KeychainReadResult::Kind::failed) {
            recordSavedSessionIssue(read.status, key);
            return;
        }
        if (read.kind == KeychainReadResult::Kind::found)
            found.insert(key, read.text);
    }
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = found.constFind(QString::fromLatin1(key));
        return it == found.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    // One token may be missing: with just a refresh token, currentAccessToken fetches an access
    // token on first use.
    m_accessToken = text("access_token");
    m_refreshToken = text("refresh_token");
    // A missing grant item becomes an empty string, which is no known grant, and so ends as
    // password.
    m_sessionGrant = quorvik::sessionGrant(text("session_grant").value_or(QString())).value_or(SessionGrant::password);
    if (const auto userText = text("user")) {
        // User text that cannot be read is passed over; the tokens are still used, only without a
        // profile.
        if (const auto user = AuthUser::fromJson(QJsonDocument::fromJson(userText->toUtf8()).object()))
            setUser(*user);
    }
    // Moves the session into the single item and then drops the older ones; without both tokens it
    // does nothing, and they stay.
    saveToKeychain();
}

void AuthService::saveToKeychain()
{
    // Half a session is not written, so it cannot replace a complete one that is already saved.
    if (!isPresent(m_accessToken) || !isPresent(m_refreshToken))
        return;
    const StoredSession stored { *m_accessToken, *m_refreshToken, rawValue(m_sessionGrant), m_user };
    if (!m_keychain.setString(QString::fromUtf8(stored.encoded()), QString::fromLatin1(sessionItem)))
        return; // the session lives on in memory; the older items stay
    // Removed only after the new item has been written; in the other order a failed write would
    // leave no saved session at all.
    for (const QString& key : legacyItems())
        m_keychain.remove(key);
}

void AuthService::clearTokens()
{
    m_accessToken.reset();
    m_refreshToken.reset();
    // Raised before the signals below, so whatever they set off already sees the old session as
    // ended.
    ++m_sessionEpoch;
    setUser(std::nullopt);
    setSavedSessionIssue(std::nullopt);
    // Both layouts have to go: with only the single item removed, the next start would bring the
    // session back from the older ones.
    m_keychain.remove(QString::fromLatin1(sessionItem));
    for (const QString& key : legacyItems())
        m_keychain.remove(key);
    // Keeps a refreshPeriodElapsed that is still waiting from starting the timer again after it is
    // stopped here.
    ++m_refreshLoopGeneration;
    m_refreshTimer->stop();
    if (m_inFlightRefresh) {
        // Waiters wake now and find no token; the request itself is called off.
        m_inFlightRefresh->cancellation.cancel();
        const auto done = m_inFlightRefresh->done;
        // Dropped before the waiters wake, so none of them finds the cancelled refresh and joins
        // it again.
        m_inFlightRefresh.reset();
        done->finish();
    }
}

void AuthService::recordSavedSessionIssue(std::int32_t status, const QString& key)
{
    // Kept apart from having no saved session, so observers can tell the two cases and call
    // retryLoadingSavedSession.
    setSavedSessionIssue(SavedSessionIssue::fromStatus(status));
    m_log.error(QStringLiteral("Saved login unreadable at %1 (OSStatus=%2); staying signed out, Keychain untouched"),
        key, status);
}

void AuthService::retryLoadingSavedSession()
{
    // A session obtained meanwhile must not be replaced by the saved one.
    if (isSignedIn())
        return;
    loadFromKeychain();
    if (isSignedIn())
        scheduleRefresh();
}

QCoro::Task<> AuthService::signOut()
{
    // Forget the session here first, so that quitting now cannot leave it behind;
    // the server hears of it afterwards with the token we held.
    restoreIfAsked(); // a saved session not read yet ends too
    // Copied first, because clearTokens resets the member and the server request still needs the
    // token.
    const std::optional<QString> token = m_accessToken;
    clearTokens();
    m_log.info(QStringLiteral("Signed out"));
    if (isPresent(token)) {
        // The local scope ends this session at the server and leaves the user's sessions on other
        // devices alone.
        HttpRequest request
            = makeRequest(QStringLiteral("logout"), { { QStringLiteral("scope"), QStringLiteral("local") } });
        request.method = "POST";
        request.withBearerToken(*token);
        // Not awaited, so signing out does not depend on the network; nothing in this coroutine
        // suspends, and the session is gone once the call returns.
        fireAndForget(sendLogout(m_session, std::move(request)));
    }
    co_return;
}

// The value is stored before the signal, so observers read the new user. The signal is sent on
// each call, even when the user is the same.
void AuthService::setUser(std::optional<AuthUser> user)
{
    m_user = std::move(user);
    emit userChanged();
}

void AuthService::setSavedSessionIssue(std::optional<SavedSessionIssue> issue)
{
    // The signal follows each call, so clearing an issue that was not set is announced too.
    m_savedSessionIssue = issue;
    emit savedSessionIssueChanged();
}

// Signs out a service that may be gone by the time this runs; the pointer is then null and nothing
// happens.
QCoro::Task<> signOutOf(QPointer<AuthService> auth)
{
    if (!auth)
        co_return;
    auto signingOut = auth->signOut();
    co_await signingOut;
}

} // namespace quorvik

#include "AuthService.moc"

// Browser sign-in, sessions, the user and the avatar.
#include "LocalBackend.h"

#include "SignInPage.h"
#include "WebToken.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

namespace quorvik::localbackend {

namespace {

// The two lifetimes follow one another: the pending one runs from showing the page to the
// decision, this one from the decision to the exchange. Both ends are tested with <=, so a code
// issued at second 1000 is already refused at 1300.
constexpr qint64 kCodeLifetime = 300; // seconds
constexpr qint64 kPendingLifetime = 600;

// In a form body a plus sign means a space, but QUrlQuery leaves it as it is. The replacement has
// to come before percent-decoding, or real plus signs would be lost: "a+b%2Bc" becomes "a b%2Bc"
// and is then read as "a b+c".
QUrlQuery formFields(const QByteArray& body)
{
    QByteArray spaced = body;
    spaced.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(spaced));
}

// A missing field and an empty one both give an empty string, so callers cannot tell them apart;
// of repeated fields the first counts.
QString formValue(const QUrlQuery& form, const char* name)
{
    return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// The OAuth error shape, unlike that of failure(). refreshSession() uses it as well, so
// passwordRefresh() can answer in either shape.
LocalHttpResponse oauthError(int status, const char* error, const QString& description)
{
    return LocalHttpResponse::json(status,
        QJsonObject { { QStringLiteral("error"), QString::fromLatin1(error) },
            { QStringLiteral("error_description"), description } });
}

// RFC 8252: the program's own loopback listener, and nothing else.
bool isLoopbackRedirect(const QString& text)
{
    // Strict mode refuses a malformed address instead of repairing it. port() is -1 when none is
    // written, so an explicit port is required. A query is refused because withQuery() would
    // replace it.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"http" && (url.host() == u"127.0.0.1" || url.host() == u"localhost")
        && url.port() > 0 && url.path() == u"/oauth/callback" && !url.hasQuery() && !url.hasFragment()
        && url.userInfo().isEmpty();
}

// RFC 7636: 43 to 128 of the unreserved characters.
bool isVerifier(const QString& text)
{
    // Both ends are allowed: 43 and 128 characters pass, 42 and 129 do not.
    if (text.size() < 43 || text.size() > 128)
        return false;
    for (const QChar c : text) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
            || c == u'.' || c == u'_' || c == u'~';
        if (!ok)
            return false;
    }
    return true;
}

// The verifier must have passed isVerifier() first: its characters are all ASCII, so toLatin1()
// loses nothing. Other characters could collapse into one replacement and give equal hashes for
// different texts.
QString s256(const QString& verifier)
{
    return QString::fromLatin1(
        WebToken::base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

QUrl withQuery(const QString& base, const QList<std::pair<QString, QString>>& items)
{
    QUrl url(base);
    QUrlQuery query;
    // Values are percent-encoded before they are added, because addQueryItem() would take a "%" in
    // them as the start of an escape. A state of "a&b" goes out as "a%26b" and comes back whole.
    for (const auto& [name, value] : items)
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

} // namespace

// Opens the sign-in: checks the program's request, keeps it in m_pending under a random id and
// shows a page carrying that id. Every refusal is a page in the browser, not a redirect.
LocalHttpResponse LocalBackend::signInPage(const LocalHttpRequest& request)
{
    const QString clientID = request.queryValue(QStringLiteral("client_id"));
    const QString redirect = request.queryValue(QStringLiteral("redirect_uri"));
    const QString state = request.queryValue(QStringLiteral("state"));
    const QString challenge = request.queryValue(QStringLiteral("code_challenge"));
    // Nothing is sent to a redirect address that is not the program's own.
    if (clientID != m_options.clientID)
        return LocalHttpResponse::html(400, SignInPage::problem(QStringLiteral("This program is not known here.")));
    if (!isLoopbackRedirect(redirect))
        return LocalHttpResponse::html(400, SignInPage::problem(QStringLiteral("The return address is not allowed.")));
    // A SHA-256 hash has 32 bytes, which make 43 base64url characters without padding, so another
    // length could never match in oauthToken(). The cap on state bounds what a pending entry
    // holds.
    if (request.queryValue(QStringLiteral("response_type")) != u"code" || state.isEmpty() || state.size() > 512
        || request.queryValue(QStringLiteral("code_challenge_method")) != u"S256" || challenge.size() != 43)
        return LocalHttpResponse::html(400, SignInPage::problem(QStringLiteral("The sign-in request is incomplete.")));

    const qint64 nowSeconds = now().toSecsSinceEpoch();
    // Old entries are swept only when a page is opened; there is no timer. erase() returns the
    // next entry, which is why the loop header has no step.
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = it->expiresAt <= nowSeconds ? m_pending.erase(it) : std::next(it);
    // The form brings back this id and the decision only. The address, state and challenge stay in
    // m_pending, so the browser cannot change them in between.
    const QString id = WebToken::randomText(24);
    m_pending.insert(id, PendingAuthorization { clientID, redirect, state, challenge, nowSeconds + kPendingLifetime });
    return LocalHttpResponse::html(200, SignInPage::page(id, m_options.userName, m_options.userEmail));
}

LocalHttpResponse LocalBackend::signInDecision(const LocalHttpRequest& request)
{
    if (request.mediaType() != "application/x-www-form-urlencoded")
        return LocalHttpResponse::html(415, SignInPage::problem(QStringLiteral("The form was not sent as a form.")));
    const QUrlQuery form = formFields(request.body);
    const auto it = m_pending.find(formValue(form, "request"));
    // Expiry is tested again because the sweep runs only in signInPage(). An unknown id and an
    // expired one get the same answer.
    if (it == m_pending.end() || it->expiresAt <= now().toSecsSinceEpoch())
        return LocalHttpResponse::html(
            400, SignInPage::problem(QStringLiteral("This sign-in has expired. Start again from the program.")));
    // Copied, not referenced, since erase() on the next line destroys the entry.
    const PendingAuthorization pending = *it;
    m_pending.erase(it); // one decision per page
    // Whatever is not exactly "allow", a missing field included, counts as a refusal. The program
    // is still told, with its own state, so it need not wait for a time-out.
    if (formValue(form, "decision") != u"allow") {
        return LocalHttpResponse::redirect(withQuery(pending.redirectURI,
            { { QStringLiteral("error"), QStringLiteral("access_denied") },
                { QStringLiteral("state"),
                    pending.state } }).toEncoded());
    }
    const User user = m_store->localUser(m_options.userEmail, m_options.userName);
    const QString code = WebToken::randomText(32);
    // The code is stored with the address and challenge it was asked for, so that oauthToken() can
    // hold the exchange to both. The last value marks it as not yet used.
    m_store->addCode(code,
        BackendStore::Code { user.id, pending.clientID, pending.redirectURI, pending.challenge,
            now().toSecsSinceEpoch() + kCodeLifetime, false });
    return LocalHttpResponse::redirect(
        withQuery(pending.redirectURI, { { QStringLiteral("code"), code }, { QStringLiteral("state"), pending.state } })
            .toEncoded());
}

LocalHttpResponse LocalBackend::oauthToken(const LocalHttpRequest& request)
{
    if (request.mediaType() != "application/x-www-form-urlencoded")
        return oauthError(400, "invalid_request", QStringLiteral("The token request must be form-encoded."));
    const QUrlQuery form = formFields(request.body);
    if (formValue(form, "client_id") != m_options.clientID)
        return oauthError(401, "invalid_client", QStringLiteral("Unknown client."));
    const QString grant = formValue(form, "grant_type");
    // Renewal needs none of the code checks below and shares refreshSession() with the JSON route.
    if (grant == u"refresh_token")
        return refreshSession(formValue(form, "refresh_token"));
    if (grant != u"authorization_code")
        return oauthError(400, "unsupported_grant_type", QStringLiteral("Unsupported grant type."));

    const QString code = formValue(form, "code");
    const QString verifier = formValue(form, "code_verifier");
    // An empty code is not looked up at all and ends as an unknown one.
    const auto stored = code.isEmpty() ? std::nullopt : m_store->code(code);
    if (!stored)
        return oauthError(400, "invalid_grant", QStringLiteral("Unknown authorization code."));
    if (stored->used) {
        // A code seen twice may have been stolen: what it gave is taken back too.
        m_store->revokeCodeSessions(code);
        return oauthError(400, "invalid_grant", QStringLiteral("The authorization code was already used."));
    }
    // A code is tried once: a refused exchange spends it too.
    const auto refuse = [&](const char* error, const QString& description) {
        // useCode() spends the code and is false when that did not succeed, for instance because
        // another exchange was first. The answer then says "already used" in place of the reason
        // found here.
        if (!m_store->useCode(code))
            return oauthError(400, "invalid_grant", QStringLiteral("The authorization code was already used."));
        return oauthError(400, error, description);
    };
    if (stored->expiresAt <= now().toSecsSinceEpoch())
        return refuse("invalid_grant", QStringLiteral("The authorization code has expired."));
    // The address is compared as text with the one given to signInPage(), so "localhost" and the
    // numeric loopback address do not match each other.
    if (stored->clientID != m_options.clientID || stored->redirectURI != formValue(form, "redirect_uri"))
        return refuse("invalid_grant", QStringLiteral("The code was issued for another client or address."));
    // The order matters: s256() runs only on a text that isVerifier() accepted. A match shows that
    // the caller is the one who began the sign-in, since only the hash was sent before.
    if (!isVerifier(verifier) || s256(verifier) != stored->challenge)
        return refuse("invalid_grant", QStringLiteral("The code verifier does not match the challenge."));
    const auto user = m_store->user(stored->userID);
    if (!user)
        return refuse("invalid_grant", QStringLiteral("The code's user no longer exists."));
    // Made once per sign-in and carried through each renewal, so revoking by this id reaches the
    // whole chain of refresh tokens.
    const QString sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString refresh = WebToken::randomText(32);
    // The code's hash is stored with the refresh token, and refreshSession() hands it on to each
    // successor, so a session stays tied to the code that began it. That is what the reuse branch
    // above relies on.
    if (!m_store->exchangeCode(
            code, refresh, BackendStore::Refresh { user->id, sessionID, BackendStore::hashed(code) })) {
        // The code is read again to tell two failures apart: spent meanwhile by another exchange,
        // which is final, or a store that could not write, where the same code may be tried again.
        const auto spent = m_store->code(code);
        if (spent && spent->used)
            return oauthError(400, "invalid_grant", QStringLiteral("The authorization code was already used."));
        return oauthError(500, "server_error", QStringLiteral("The sign-in could not be completed; try again."));
    }
    return sessionAnswer(*user, sessionID, refresh);
}

// The grant type comes in the query and the token in a JSON body, unlike oauthToken(), which reads
// both from a form.
LocalHttpResponse LocalBackend::passwordRefresh(const LocalHttpRequest& request)
{
    if (request.queryValue(QStringLiteral("grant_type")) != u"refresh_token")
        return failure(Family::auth, 400, QStringLiteral("unsupported_grant_type"),
            QStringLiteral("The local backend signs in through the browser only."));
    QJsonParseError error {};
    const QJsonDocument body = QJsonDocument::fromJson(request.body, &error);
    // The string test matters: toString() would turn a number into an empty text, and the client
    // would hear of an invalid token instead of a malformed body.
    if (error.error != QJsonParseError::NoError || !body.isObject()
        || !body.object().value(QStringLiteral("refresh_token")).isString())
        return failure(Family::auth, 400, QStringLiteral("validation_failed"), QStringLiteral("Malformed JSON body."));
    return refreshSession(body.object().value(QStringLiteral("refresh_token")).toString());
}

// Renews a session for both token routes. An unused token is replaced by a new successor; a token
// already rotated gives its successor again within the grace time or ends the session.
LocalHttpResponse LocalBackend::refreshSession(const QString& refreshToken)
{
    const auto stored = refreshToken.isEmpty() ? std::nullopt : m_store->refreshToken(refreshToken);
    if (!stored)
        return oauthError(400, "invalid_grant", QStringLiteral("Invalid refresh token."));
    const auto user = m_store->user(stored->userID);
    if (!user)
        return oauthError(400, "invalid_grant", QStringLiteral("The session's user no longer exists."));
    // Read once, so the grace test and the rotation time stored below use the same moment.
    const qint64 nowSeconds = now().toSecsSinceEpoch();
    const qint64 grace = m_options.rotatedTokenGrace.count();
    if (stored->revoked) {
        // Used again soon after its rotation, before its successor was: the answer was
        // lost on the way, so the same successor is given again.
        if (!stored->successor.isEmpty() && nowSeconds - stored->rotatedAt <= grace) {
            // With a grace of 60, a token rotated at second 1000 still gives its successor at
            // 1060, but at 1061 the session ends. It ends earlier if the successor has itself been
            // revoked: then that answer did arrive and was used, and a repeat of the old token is
            // not a lost reply.
            const auto successor = m_store->refreshToken(stored->successor);
            if (successor && !successor->revoked)
                return sessionAnswer(*user, stored->sessionID, stored->successor);
        }
        // Otherwise a refresh token is used once; a second use ends its whole session.
        m_store->revokeSession(stored->sessionID);
        return oauthError(400, "invalid_grant", QStringLiteral("Invalid refresh token: already used."));
    }
    // The new token keeps the session id and code hash of the old one. When the store fails the
    // answer is 500 and not invalid_grant, so the client does not take its session for ended.
    const QString successor = WebToken::randomText(32);
    if (!m_store->rotateRefreshToken(refreshToken, successor,
            BackendStore::Refresh { user->id, stored->sessionID, stored->codeHash }, nowSeconds, nowSeconds - grace))
        return oauthError(500, "server_error", QStringLiteral("The session could not be renewed; try again."));
    return sessionAnswer(*user, stored->sessionID, successor);
}

LocalHttpResponse LocalBackend::sessionAnswer(const User& user, const QString& sessionID, const QString& refresh)
{
    // One reading of the clock serves the claims and the answer, so both name the same expiry:
    // issued at 1000 with the default lifetime of 3600, "exp" and "expires_at" are both 4600.
    const qint64 issued = now().toSecsSinceEpoch();
    const qint64 expires = issued + m_options.tokenLifetime.count();
    // Other methods depend on these names: authenticate() finds the user by "sub", and logout()
    // finds the session by "session_id".
    const QJsonObject claims { { QStringLiteral("iss"), baseURL().toString() + QStringLiteral("/auth/v1") },
        { QStringLiteral("sub"), user.id }, { QStringLiteral("aud"), QStringLiteral("authenticated") },
        { QStringLiteral("role"), QStringLiteral("authenticated") }, { QStringLiteral("email"), user.email },
        { QStringLiteral("session_id"), sessionID }, { QStringLiteral("iat"), issued },
        { QStringLiteral("exp"), expires } };
    return LocalHttpResponse::json(200,
        QJsonObject { { QStringLiteral("access_token"), WebToken::sign(claims, m_signingKey) },
            { QStringLiteral("token_type"), QStringLiteral("bearer") },
            { QStringLiteral("expires_in"), qint64(m_options.tokenLifetime.count()) },
            { QStringLiteral("expires_at"), expires }, { QStringLiteral("refresh_token"), refresh },
            { QStringLiteral("user"), userJson(user) } });
}

LocalHttpResponse LocalBackend::getUser(const LocalHttpRequest& request)
{
    LocalHttpResponse refusal;
    // admit() has checked the token already but passes no user on, so it is looked up again here.
    const auto user = authenticate(request, Family::auth, &refusal);
    if (!user)
        return refusal;
    return LocalHttpResponse::json(200, userJson(*user));
}

LocalHttpResponse LocalBackend::putUser(const LocalHttpRequest& request)
{
    LocalHttpResponse refusal;
    auto user = authenticate(request, Family::auth, &refusal);
    if (!user)
        return refusal;
    if (request.mediaType() != "application/json")
        return failure(Family::auth, 415, QStringLiteral("bad_content_type"), QStringLiteral("Send JSON."));
    QJsonParseError error {};
    const QJsonDocument body = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !body.isObject())
        return failure(Family::auth, 400, QStringLiteral("bad_json"), QStringLiteral("Malformed JSON body."));
    // One unknown key refuses the request as a whole, so a client is not led to believe that, say,
    // a new address was stored.
    for (const QString& key : body.object().keys()) {
        if (key != u"data")
            return failure(Family::auth, 422, QStringLiteral("validation_failed"),
                QStringLiteral("Only the user's metadata can be changed here."));
    }
    const QJsonValue data = body.object().value(QStringLiteral("data"));
    if (!data.isObject())
        return failure(
            Family::auth, 422, QStringLiteral("validation_failed"), QStringLiteral("\"data\" must be an object."));
    // Changes go into a copy and are stored only after the last check, so a refused request leaves
    // the metadata as it was.
    QJsonObject metadata = user->metadata;
    const QJsonObject changes = data.toObject();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // Null removes a key, a text sets it, and keys not named stay: {a, b} changed by a = null
        // and c = "x" becomes {b, c}. Lengths count UTF-16 units, not bytes.
        if (it.value().isNull()) {
            metadata.remove(it.key());
        } else if (it.value().isString() && it.value().toString().size() <= 2048 && it.key().size() <= 64) {
            metadata.insert(it.key(), it.value());
        } else {
            return failure(Family::auth, 422, QStringLiteral("validation_failed"),
                QStringLiteral("Metadata values must be short texts."));
        }
    }
    // Counted after the merge, so a user with 32 entries can still swap one for another in a
    // single request.
    if (metadata.size() > 32)
        return failure(Family::auth, 422, QStringLiteral("validation_failed"), QStringLiteral("Too much metadata."));
    m_store->setMetadata(user->id, metadata);
    // Brings the local copy in line with the store, since the answer is built from it.
    user->metadata = metadata;
    return LocalHttpResponse::json(200, userJson(*user));
}

LocalHttpResponse LocalBackend::logout(const LocalHttpRequest& request)
{
    // Verifies the token itself because authenticate() returns the user and not the claims, and
    // the session id is needed. Only that session is revoked; the user's other sign-ins go on.
    const WebToken::Verified verified = WebToken::verify(request.bearerToken(), m_signingKey, now());
    if (!verified.claims)
        return failure(Family::auth, 401, QStringLiteral("bad_jwt"), QStringLiteral("The access token is invalid."));
    m_store->revokeSession(verified.claims->value(QStringLiteral("session_id")).toString());
    return LocalHttpResponse::empty(204);
}

LocalHttpResponse LocalBackend::putAvatar(const LocalHttpRequest& request, const QString& userID)
{
    LocalHttpResponse refusal;
    const auto user = authenticate(request, Family::storage, &refusal);
    if (!user)
        return refusal;
    // The path names the owner, but the token decides. Past this line userID equals an id from the
    // store, which is why it can be used as a file name below.
    if (user->id != userID)
        return failure(Family::storage, 403, QStringLiteral("Unauthorized"),
            QStringLiteral("new row violates row-level security policy"));
    const QByteArray type = request.mediaType();
    if (type != "image/jpeg" && type != "image/png" && type != "image/webp" && type != "image/gif")
        return failure(Family::storage, 415, QStringLiteral("invalid_mime_type"), QStringLiteral("Send an image."));
    if (request.body.isEmpty())
        return failure(Family::storage, 400, QStringLiteral("empty_body"), QStringLiteral("The picture is empty."));
    const QString folder = QDir(m_options.dataFolder).filePath(QStringLiteral("avatars"));
    QDir().mkpath(folder);
    // The picture and its media type are kept in two files, as the name says nothing about the
    // format. QSaveFile writes to a temporary file and replaces the old one at commit(), so a
    // failed write leaves the old file in place.
    QSaveFile file(QDir(folder).filePath(userID));
    QSaveFile kind(QDir(folder).filePath(userID + QStringLiteral(".type")));
    // The steps run from left to right and stop at the first failure, so the type is not touched
    // unless the picture was committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(request.body) != request.body.size() || !file.commit()
        || !kind.open(QIODevice::WriteOnly) || kind.write(type) != type.size() || !kind.commit())
        return failure(Family::storage, 500, QStringLiteral("internal"), QStringLiteral("The picture was not saved."));
    // The key has the form of the request path, whatever the image type; on disk the file is named
    // by the user id alone.
    return LocalHttpResponse::json(200,
        QJsonObject { { QStringLiteral("Key"), QStringLiteral("avatars/") + userID + QStringLiteral("/avatar.jpg") } });
}

LocalHttpResponse LocalBackend::getAvatar(const QString& userID)
{
    // There is no token here, so the lookup comes first: only the id of a known user goes on to
    // become a file name.
    if (!m_store->user(userID))
        return failure(Family::storage, 404, QStringLiteral("not_found"), QStringLiteral("No such object."));
    const QString folder = QDir(m_options.dataFolder).filePath(QStringLiteral("avatars"));
    QFile file(QDir(folder).filePath(userID));
    QFile kind(QDir(folder).filePath(userID + QStringLiteral(".type")));
    // Both files are needed, since a picture without its type could not be labelled. A user
    // without a picture gets the same 404 as an unknown user.
    if (!file.open(QIODevice::ReadOnly) || !kind.open(QIODevice::ReadOnly))
        return failure(Family::storage, 404, QStringLiteral("not_found"), QStringLiteral("No such object."));
    LocalHttpResponse response = LocalHttpResponse::empty(200);
    // The type is the one putAvatar() accepted, so a PNG is sent as image/png although its address
    // ends in "avatar.jpg".
    response.headers.set("Content-Type", kind.readAll());
    response.body = file.readAll();
    return response;
}

} // namespace quorvik::localbackend

/*
 * Runs the local HTTP server: start() prepares the data folder, the store and the signing keys,
 * then gives the server four callbacks into this object. An ordinary request is judged from its
 * head by admit(), which sets how large a body it may bring, and is then routed by handle(). A
 * socket request goes through refuseUpgrade() and acceptWebSocket(), which hands the socket to a
 * LiveSession. authenticate() stands behind both paths and needs m_store and m_signingKey, so
 * start() has to set these before the server listens. A route's path is tested in both admit() and
 * handle(), so a new route needs a look at both.
 */
#include "LocalBackend.h"

#include "LiveSession.h"
#include "WebToken.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QThreadPool>
#include <QWebSocket>

#include <pwd.h>
#include <unistd.h>

namespace quorvik::localbackend {

namespace {

// Body limits in bytes, the first being 1,048,576. The shifts are done in int before widening: 64
// << 20 is 67,108,864 and fits, but 2048 << 20 would not, so a much larger limit needs a qint64
// operand, as LiveSession::maxAudioBytes has.
constexpr qint64 kSmallBody = 1 << 20;
constexpr qint64 kFormBody = 64 << 10; // the sign-in forms, before anyone is signed in
constexpr qint64 kAvatarBody = 5 << 20;
// The same figure as LiveSession::maxAudioBytes, so a batch upload and a live session have one
// ceiling.
constexpr qint64 kAudioBody = 64 << 20;

// The machine's user: the login name, and the full name of its password entry.
std::pair<QString, QString> machineUser()
{
    // The environment wins for the login name; the password entry fills it only when USER is unset
    // or empty. The full name has no such source and comes from the entry alone.
    QString login = qEnvironmentVariable("USER");
    QString fullName;
    if (const passwd* entry = ::getpwuid(::getuid())) {
        if (login.isEmpty())
            login = QString::fromLocal8Bit(entry->pw_name);
        // The field holds comma-separated parts with the full name first: "Full Name,Room 4" gives
        // "Full Name".
        fullName = QString::fromLocal8Bit(entry->pw_gecos).section(u',', 0, 0).trimmed();
    }
    // The login name has to be settled before the full name falls back to it. With neither known,
    // the result is "user@localhost" and "user".
    if (login.isEmpty())
        login = QStringLiteral("user");
    if (fullName.isEmpty())
        fullName = login;
    return { login + u'@' + QStringLiteral("localhost"), fullName };
}

} // namespace

// The initialisers read m_options, not the moved-from parameter, which works because m_options is
// declared before m_speech and m_decodeSlots. m_speech is shared because the preload task in
// start() keeps its own reference and may outlast this object.
LocalBackend::LocalBackend(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_speech(std::make_shared<SpeechRecognition>(m_options.speech, m_options.idleDecoders))
    , m_decodeSlots(m_options.decodesPerUser)
{
    // From here on m_options.now is set, so now() can call it without a check; calling an empty
    // std::function would throw.
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    // The two fields are filled separately: a given address is kept even when the name has to come
    // from the machine.
    if (m_options.userEmail.isEmpty() || m_options.userName.isEmpty()) {
        const auto [email, name] = machineUser();
        if (m_options.userEmail.isEmpty())
            m_options.userEmail = email;
        if (m_options.userName.isEmpty())
            m_options.userName = name;
    }
}

LocalBackend::~LocalBackend() = default;

QDateTime LocalBackend::now() const
{
    return m_options.now();
}

// Built from the port the server really has, not from the option, which may be 0. Before start()
// has made the server, port() is 0 and this address is of no use.
QUrl LocalBackend::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

bool LocalBackend::start(QString* error)
{
    // The permissions are set on an existing folder too, so one that was made with wider access is
    // narrowed at the next start.
    if (!QDir().mkpath(m_options.dataFolder)
        || !QFile::setPermissions(m_options.dataFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("cannot make the data folder %1").arg(m_options.dataFolder);
        return false;
    }
    // open() gets the caller's error pointer, so the failure below returns without writing a
    // reason of its own.
    m_store = BackendStore::open(QDir(m_options.dataFolder).filePath(QStringLiteral("backend.sqlite")), error);
    if (!m_store)
        return false;
    // Made on first start and kept: never built in.
    m_signingKey = m_store->secret(QStringLiteral("jwt-signing-key"), 32);
    m_uploadKey = m_store->secret(QStringLiteral("upload-signing-key"), 32);

    // Large bodies arrive here, in the private data folder; a crash's leftovers go at start.
    const QString spool = QDir(m_options.dataFolder).filePath(QStringLiteral("incoming"));
    // This empties the folder as a whole, so it has to run before listen(), while no request can
    // be writing a body there. The folder is then made afresh.
    QDir(spool).removeRecursively();
    if (!QDir().mkpath(spool)
        || !QFile::setPermissions(spool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("cannot make the folder %1").arg(spool);
        return false;
    }
    // A copy, so that options() still reports what the caller gave; a spool folder set there is
    // overridden.
    LocalHttpServer::Limits limits = m_options.http;
    limits.spoolFolder = spool;

    // The callbacks hold a bare this, so the server must not outlive the backend; m_server owns
    // it.
    LocalHttpServer::Handlers handlers;
    handlers.admit = [this](const LocalHttpRequest& r) { return admit(r); };
    handlers.handle = [this](LocalHttpRequest r, Respond respond) { handle(std::move(r), std::move(respond)); };
    handlers.refuseUpgrade = [this](const LocalHttpRequest& r) { return refuseUpgrade(r); };
    handlers.webSocket = [this](QWebSocket* s, LocalHttpRequest r) { acceptWebSocket(s, std::move(r)); };
    m_server = std::make_unique<LocalHttpServer>(std::move(handlers), std::move(limits));
    // Listening comes last of the steps that can fail: by now the store, the keys and the spool
    // folder are ready for the first request.
    if (!m_server->listen(m_options.port)) {
        *error = m_server->errorString();
        return false;
    }
    // The first decoder loads while nobody waits for it.
    if (m_options.preloadSpeech)
        QThreadPool::globalInstance()->start([speech = m_speech] { speech->giveBack(speech->take()); });
    return true;
}

// The first value of an Admission is the body limit; the second is true only for the two audio
// uploads. What is checked here does not reach handle(), so handlers that need the user
// authenticate again.
tl::expected<LocalHttpServer::Admission, LocalHttpResponse> LocalBackend::admit(const LocalHttpRequest& request)
{
    using Admission = LocalHttpServer::Admission;
    const QString& path = request.path;
    const QByteArray& method = request.method;
    LocalHttpResponse refusal;
    // The user is dropped here; only the fact that there is one counts. authenticate() fills
    // refusal in the shape of the family given.
    const auto signedIn = [&](Family family, qint64 limit) -> tl::expected<Admission, LocalHttpResponse> {
        if (!authenticate(request, family, &refusal))
            return tl::unexpected(refusal);
        return Admission { limit, false };
    };
    if (path.startsWith(u"/functions/v1/")) {
        // Answered before the token is looked at, so a warm-up needs no sign-in.
        if (method == "OPTIONS")
            return Admission {};
        // The free slot is asked for at this point so that a user over the limit is refused before
        // sending up to 64 MiB of audio.
        if (path == u"/functions/v1/transcribe" && method == "POST") {
            const auto user = authenticate(request, Family::functions, &refusal);
            if (!user)
                return tl::unexpected(refusal);
            if (!m_decodeSlots.available(user->id))
                return tl::unexpected(busy());
            return Admission { kAudioBody, true };
        }
        // Names that are not served end here too: without a valid token they get 401, and only a
        // signed-in caller learns in handle() that the function does not exist.
        return signedIn(Family::functions, kSmallBody);
    }
    if (path.startsWith(u"/rest/v1/"))
        return signedIn(Family::rest, kSmallBody);
    if (path == u"/auth/v1/user" || path == u"/auth/v1/logout")
        return signedIn(Family::auth, kSmallBody);
    // These callers have no access token yet, so the small form limit takes the place of the
    // sign-in check.
    if (path == u"/auth/v1/oauth/token" || path == u"/auth/v1/token" || path == u"/oauth/authorize")
        return Admission { kFormBody, false };
    static const QString avatars = QStringLiteral("/storage/v1/object/avatars/");
    static const QString uploads = QStringLiteral("/storage/v1/upload/recordings/");
    if (path.startsWith(avatars) && (method == "PUT" || method == "POST"))
        return signedIn(Family::storage, kAvatarBody);
    // An upload is judged by its signed address instead of a bearer token. The rest of the path is
    // the object key, cut in the same way in handle().
    if (path.startsWith(uploads) && method == "PUT") {
        if (const auto refused = refuseUpload(request, path.mid(uploads.size())))
            return tl::unexpected(*refused);
        return Admission { kAudioBody, true };
    }
    return Admission {}; // nothing else takes a body
}

LocalHttpResponse LocalBackend::busy()
{
    LocalHttpResponse response = failure(Family::functions, 503, QStringLiteral("busy"),
        QStringLiteral("Too many recognitions are running for this user; try again in a moment."));
    // One second, given as a header so that a client can wait without reading the body.
    response.headers.set("Retry-After", "1");
    return response;
}

LocalHttpResponse LocalBackend::failure(Family family, int status, const QString& code, const QString& message)
{
    // The shapes are not interchangeable: "code" is the numeric status for auth but the text code
    // for functions and rest, and storage gives the status as a string, "404" and not 404.
    switch (family) {
    case Family::auth:
        return LocalHttpResponse::json(status,
            QJsonObject { { QStringLiteral("code"), status }, { QStringLiteral("error_code"), code },
                { QStringLiteral("msg"), message } });
    case Family::functions:
        return LocalHttpResponse::json(
            status, QJsonObject { { QStringLiteral("error"), message }, { QStringLiteral("code"), code } });
    case Family::rest:
        return LocalHttpResponse::json(status,
            QJsonObject { { QStringLiteral("code"), code }, { QStringLiteral("message"), message },
                { QStringLiteral("details"), QJsonValue::Null }, { QStringLiteral("hint"), QJsonValue::Null } });
    case Family::storage:
        return LocalHttpResponse::json(status,
            QJsonObject { { QStringLiteral("statusCode"), QString::number(status) }, { QStringLiteral("error"), code },
                { QStringLiteral("message"), message } });
    }
    // Reached only with a value outside the enum, since the four cases above all return.
    return LocalHttpResponse::empty(status);
}

// Writes *refusal on each failure and leaves it alone on success, so callers may read it only when
// no user comes back.
std::optional<BackendStore::User> LocalBackend::authenticate(
    const LocalHttpRequest& request, Family family, LocalHttpResponse* refusal)
{
    const QString token = request.bearerToken();
    if (token.isEmpty()) {
        *refusal = failure(
            family, 401, QStringLiteral("no_authorization"), QStringLiteral("This request needs a bearer token."));
        return std::nullopt;
    }
    const WebToken::Verified verified = WebToken::verify(token, m_signingKey, now());
    if (!verified.claims) {
        // Expiry gets a code of its own, so a client can tell a token worth renewing from one that
        // is broken.
        const bool expired = verified.rejection == WebToken::Rejection::expired;
        *refusal = failure(family, 401, expired ? QStringLiteral("token_expired") : QStringLiteral("bad_jwt"),
            expired ? QStringLiteral("The access token has expired.") : QStringLiteral("The access token is invalid."));
        return std::nullopt;
    }
    // The user is read from the store each time and not rebuilt from the claims, so a token whose
    // user is gone stops working before it expires, and metadata is current.
    const auto user = m_store->user(verified.claims->value(QStringLiteral("sub")).toString());
    if (!user) {
        *refusal = failure(
            family, 401, QStringLiteral("user_not_found"), QStringLiteral("The token's user does not exist."));
        return std::nullopt;
    }
    return user;
}

// The one user shape for getUser(), putUser() and sessionAnswer(). The audience and role repeat
// the claims that sessionAnswer() signs.
QJsonObject LocalBackend::userJson(const User& user) const
{
    return QJsonObject { { QStringLiteral("id"), user.id }, { QStringLiteral("aud"), QStringLiteral("authenticated") },
        { QStringLiteral("role"), QStringLiteral("authenticated") }, { QStringLiteral("email"), user.email },
        { QStringLiteral("user_metadata"), user.metadata },
        { QStringLiteral("app_metadata"), QJsonObject { { QStringLiteral("provider"), QStringLiteral("local") } } } };
}

// Each branch answers once and returns; only transcribe() takes respond over and may answer later.
// A new branch has to keep to that, or the request is answered twice or not at all.
void LocalBackend::handle(LocalHttpRequest request, Respond respond)
{
    const QString& path = request.path;
    const QByteArray& method = request.method;
    // Holds respond by reference, so it must not be called once respond has been moved into
    // transcribe().
    const auto methodNotAllowed
        = [&] { respond(LocalHttpResponse::error(405, QStringLiteral("This method is not allowed here."))); };

    if (path == u"/" && method == "GET") {
        respond(LocalHttpResponse::html(200,
            "<!doctype html><title>Quorvik local backend</title><p>This is the Quorvik local backend. "
            "Sign in from the program.</p>"));
        return;
    }
    // What the program asks before it uses a backend it finds on its port.
    if (path == u"/health" && method == "GET") {
        respond(LocalHttpResponse::json(200,
            QJsonObject { { QStringLiteral("service"), QStringLiteral("quorvik-local-backend") },
                { QStringLiteral("pid"), qint64(::getpid()) } }));
        return;
    }
    if (path == u"/oauth/authorize") {
        if (method == "GET")
            respond(signInPage(request));
        else if (method == "POST")
            respond(signInDecision(request));
        else
            methodNotAllowed();
        return;
    }
    if (path.startsWith(u"/auth/v1/")) {
        // Nine characters are the length of "/auth/v1/", so "/auth/v1/token" leaves "token". Route
        // and method are tested together below, so a known route with a wrong method gets 404, not
        // 405.
        const QString route = path.mid(9);
        if (route == u"oauth/token" && method == "POST")
            respond(oauthToken(request));
        else if (route == u"token" && method == "POST")
            respond(passwordRefresh(request));
        else if (route == u"user" && method == "GET")
            respond(getUser(request));
        else if (route == u"user" && method == "PUT")
            respond(putUser(request));
        else if (route == u"logout" && method == "POST")
            respond(logout(request));
        else
            respond(failure(Family::auth, 404, QStringLiteral("not_found"), QStringLiteral("No such auth route.")));
        return;
    }
    if (path.startsWith(u"/functions/v1/")) {
        // Fourteen characters are the length of "/functions/v1/".
        const QString name = path.mid(14);
        if (method == "OPTIONS") { // the clients' warm-up
            respond(LocalHttpResponse::empty(204));
            return;
        }
        // Has to come before the POST test below, which would turn away its GET.
        if (name == u"usage") {
            if (method == "GET")
                respond(usage(request));
            else
                methodNotAllowed();
            return;
        }
        if (method != "POST") {
            methodNotAllowed();
            return;
        }
        if (name == u"transcribe")
            transcribe(std::move(request), std::move(respond));
        else if (name == u"cleanup")
            respond(cleanup(request));
        else if (name == u"rewrite" || name == u"ask")
            respond(noAssistant(request));
        else if (name == u"report-transcription-quality")
            respond(report(request, QStringLiteral("transcription-quality")));
        else if (name == u"report-paste-target")
            respond(report(request, QStringLiteral("paste-target")));
        else
            respond(failure(Family::functions, 404, QStringLiteral("not_found"), QStringLiteral("No such function.")));
        return;
    }
    // The method is not looked at here; vocabulary() gets the request whatever it is.
    if (path == u"/rest/v1/vocabulary_terms") {
        respond(vocabulary(request));
        return;
    }
    if (path == u"/rest/v1/rpc/attach_recording_audio") {
        if (method == "POST")
            respond(attachRecording(request));
        else
            methodNotAllowed();
        return;
    }
    static const QString avatars = QStringLiteral("/storage/v1/object/avatars/");
    static const QString publicAvatars = QStringLiteral("/storage/v1/object/public/avatars/");
    static const QString uploads = QStringLiteral("/storage/v1/upload/recordings/");
    // Takes the owner from exactly two parts: "42/avatar.jpg" gives "42", while "a/b/avatar.jpg"
    // and "/avatar.jpg" give nothing. The owner therefore holds no slash, which matters because it
    // becomes a file name.
    const auto avatarOwner = [](const QString& rest) -> std::optional<QString> {
        const QStringList parts = rest.split(u'/');
        if (parts.size() != 2 || parts[1] != u"avatar.jpg" || parts[0].isEmpty())
            return std::nullopt;
        return parts[0];
    };
    if (path.startsWith(avatars) && (method == "PUT" || method == "POST")) {
        if (const auto owner = avatarOwner(path.mid(avatars.size())))
            respond(putAvatar(request, *owner));
        else
            respond(failure(Family::storage, 404, QStringLiteral("not_found"), QStringLiteral("No such object.")));
        return;
    }
    // Reading a picture needs no token: admit() lets this path through at its last line.
    if (path.startsWith(publicAvatars) && method == "GET") {
        if (const auto owner = avatarOwner(path.mid(publicAvatars.size())))
            respond(getAvatar(*owner));
        else
            respond(failure(Family::storage, 404, QStringLiteral("not_found"), QStringLiteral("No such object.")));
        return;
    }
    if (path.startsWith(uploads) && method == "PUT") {
        respond(putRecording(request, path.mid(uploads.size())));
        return;
    }
    respond(LocalHttpResponse::error(404, QStringLiteral("Not found.")));
}

// No value means the upgrade may go ahead. A refusal can still be a plain HTTP answer here, which
// is no longer possible in acceptWebSocket().
std::optional<LocalHttpResponse> LocalBackend::refuseUpgrade(const LocalHttpRequest& request)
{
    if (request.path != QLatin1String(LiveSession::path))
        return LocalHttpResponse::error(404, QStringLiteral("Not found."));
    // Tested before the token, so a client learns that the live route is off whether or not it is
    // signed in.
    if (!m_options.live)
        return LocalHttpResponse::error(503, QStringLiteral("Live transcription is turned off here."));
    LocalHttpResponse refusal;
    const auto user = authenticate(request, Family::functions, &refusal);
    if (!user)
        return refusal;
    if (!m_decodeSlots.available(user->id))
        return busy();
    return std::nullopt;
}

void LocalBackend::acceptWebSocket(QWebSocket* socket, LocalHttpRequest request)
{
    // The connection is a WebSocket by now, so the HTTP refusal cannot be sent; a close code
    // stands in for it.
    LocalHttpResponse ignored;
    const auto user = authenticate(request, Family::functions, &ignored);
    if (!user) { // its token expired between the upgrade and now
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("not authenticated"));
        socket->deleteLater();
        return;
    }
    // No pointer is kept here: the backend is the session's parent and deletes it at the latest
    // with itself.
    new LiveSession(*this, socket, user->id, request.query, this);
}

} // namespace quorvik::localbackend

/*
 * Turns a method, path, body and token into one blocking HTTP request and a plain value of status,
 * body and Location, and starts a backend for those requests to reach. The client helpers all end
 * in send(), so headers, waiting and redirects are handled in one spot. A sign-in runs openPage(),
 * requestID(), decide(), codeOf() and exchange() in that order, each working on what the one
 * before returned. `base` has to be set before a request goes out; the fixture sets it while it is
 * constructed, and a test looks at `started` before it relies on it.
 */
#pragma once

// The local backend in the test's own process, on a free port, with a data folder
// and a wall clock of the test's own, and a plain HTTP client to speak to it (which
// speaks to the backend run as its own process just as well: LocalBackendProcess.h).

#include "LocalBackend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace quorvik::test {

struct LocalReply {
    int status = 0;
    QByteArray body;
    QByteArray location;
    // A body that is not a JSON object, such as an array or a broken text, gives an empty object,
    // so a lookup in it yields an undefined value rather than an error.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Requests as the program and a browser send them, to the backend at `base`.
struct LocalBackendClient {
    static inline const QString clientID = QStringLiteral("quorvik-local");

    QUrl base;
    QNetworkAccessManager network;

    // The sign-in code is read off the Location header, so the redirect itself must come back as
    // the answer instead of being followed to the callback address.
    LocalBackendClient() { network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }

    // Joined as text, not resolved, so a `?` starts the query as written and the path has to bring
    // its own leading slash.
    QUrl url(const QString& pathAndQuery) const { return QUrl(base.toString() + pathAndQuery); }

    LocalReply send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
        const QByteArray& contentType = {}, const QString& token = {},
        const QList<std::pair<QByteArray, QByteArray>>& headers = {})
    {
        QNetworkRequest request(url(pathAndQuery));
        if (!contentType.isEmpty())
            request.setRawHeader("Content-Type", contentType);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply* reply = network.sendCustomRequest(request, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // wait() runs the event loop, which the reply needs to make progress. Waiting for a signal
        // that has already been emitted would last the full 60 seconds, hence the check first.
        if (!reply->isFinished())
            finished.wait(60000);
        // Without an HTTP answer, as after the time-out, the attribute is invalid and toInt()
        // makes the status 0.
        LocalReply out { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->rawHeader("Location") };
        reply->deleteLater();
        return out;
    }
    LocalReply json(const QByteArray& method, const QString& path, const QJsonObject& body, const QString& token)
    {
        return send(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", token);
    }

    // What a browser does with the sign-in page: open it, press the button (or Cancel),
    // and hand back where the redirect points.
    LocalReply openPage(const QUrl& authorize)
    {
        return send("GET", authorize.path() + u'?' + authorize.query(QUrl::FullyEncoded));
    }
    static QString requestID(const QByteArray& page)
    {
        // Relies on `name` standing directly before `value` in the page's hidden field; any other
        // order yields an empty string.
        const auto match
            = QRegularExpression(QStringLiteral("name=\"request\" value=\"([^\"]+)\"")).match(QString::fromUtf8(page));
        return match.hasMatch() ? match.captured(1) : QString();
    }
    LocalReply decide(const QString& request, const QString& decision)
    {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("request"), request);
        form.addQueryItem(QStringLiteral("decision"), decision);
        return send("POST", QStringLiteral("/oauth/authorize"), form.toString(QUrl::FullyEncoded).toUtf8(),
            "application/x-www-form-urlencoded");
    }

    // The authorize address for a challenge, as the program forms it.
    QUrl authorizeURL(const QString& challenge, const QString& state = QStringLiteral("state-1"),
        const QString& redirect = QStringLiteral("http://127.0.0.1:45821/oauth/callback")) const
    {
        QUrl address = url(QStringLiteral("/oauth/authorize"));
        QUrlQuery query;
        for (const auto& [k, v] : { std::pair { "response_type", QStringLiteral("code") },
                 std::pair { "client_id", clientID }, std::pair { "redirect_uri", redirect },
                 std::pair { "state", state }, std::pair { "code_challenge", challenge },
                 std::pair { "code_challenge_method", QStringLiteral("S256") } })
            query.addQueryItem(QLatin1String(k), QString::fromLatin1(QUrl::toPercentEncoding(v)));
        address.setQuery(query);
        return address;
    }

    // The code of a redirect's Location, or nothing.
    static QString codeOf(const LocalReply& redirect)
    {
        return QUrlQuery(QUrl(QString::fromUtf8(redirect.location)).query())
            .queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    }

    // OAuth wants the redirect address of the authorize request repeated here, so the two defaults
    // are the same; a test that changes one has to pass the other along.
    LocalReply exchange(const QString& code, const QString& verifier,
        const QString& redirect = QStringLiteral("http://127.0.0.1:45821/oauth/callback"))
    {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("client_id"), clientID);
        form.addQueryItem(QStringLiteral("code"), code);
        form.addQueryItem(QStringLiteral("code_verifier"), verifier);
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
        form.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
        return send("POST", QStringLiteral("/auth/v1/oauth/token"), form.query(QUrl::FullyEncoded).toUtf8(),
            "application/x-www-form-urlencoded");
    }
    LocalReply refresh(const QString& token)
    {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("client_id"), clientID);
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        form.addQueryItem(QStringLiteral("refresh_token"), token);
        return send("POST", QStringLiteral("/auth/v1/oauth/token"), form.query(QUrl::FullyEncoded).toUtf8(),
            "application/x-www-form-urlencoded");
    }

    // A whole sign-in with a fresh PKCE pair: the token answer.
    QJsonObject signIn();
};

struct LocalBackendFixture : LocalBackendClient {
    QTemporaryDir data;
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Declared after `data` and `now` so that it is destroyed before them: its clock callback
    // reads `now` through `this`, and its data folder lies inside `data`.
    std::unique_ptr<localbackend::LocalBackend> backend;
    bool started = false;

    using Configure = std::function<void(localbackend::LocalBackend::Options&)>;
    explicit LocalBackendFixture(std::chrono::seconds tokenLifetime = std::chrono::seconds(3600), bool keep = false,
        const Configure& configure = {})
    {
        localbackend::LocalBackend::Options options;
        options.dataFolder = data.filePath(QStringLiteral("backend"));
        options.tokenLifetime = tokenLifetime;
        options.keepRecordings = keep;
        options.preloadSpeech = false; // loaded by the first test that speaks
        options.userEmail = QStringLiteral("ada@localhost");
        options.userName = QStringLiteral("Ada Lovelace");
        options.now = [this] { return now; };
        // Runs after the defaults are filled in and before the backend is built, so it can
        // override any of them, the clock included.
        if (configure)
            configure(options);
        backend = std::make_unique<localbackend::LocalBackend>(options);
        QString error;
        started = backend->start(&error);
        base = backend->baseURL();
    }
};

} // namespace quorvik::test

#include "Account/OAuthSecurity.h"

namespace quorvik::test {

// The challenge goes out with the authorize request and the verifier only with the exchange, which
// is how PKCE ties the code to the one who asked for it. No step is checked here: a missing
// request ID or code travels on as an empty string, and the failure shows in the final answer.
inline QJsonObject LocalBackendClient::signIn()
{
    const OAuthPKCEPair pkce = OAuthSecurity::makePKCEPair();
    const LocalReply page = openPage(authorizeURL(pkce.challenge));
    const LocalReply redirect = decide(requestID(page.body), QStringLiteral("allow"));
    return exchange(codeOf(redirect), pkce.verifier).json();
}

} // namespace quorvik::test

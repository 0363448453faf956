// Browser sign-in against the local backend: the program's own AuthService through
// the page with a stand-in browser, the PKCE and code checks, token expiry, refresh
// rotation and the refusal of forged tokens.
#include "LocalBackendFixture.h"

#include "Account/AuthService.h"
#include "LocalBackend.h"
#include "WebToken.h"
#include "support/FakeSecretStore.h"
#include "support/FakeWorkspace.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QtTest>

namespace LocalBackendSignInTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Sets the program's settings for the local backend for as long as it lives.
struct ProgramSettings {
    // The environment belongs to the whole process, so two of these alive together would share the
    // variables, and the first one destroyed would clear them for the other.
    explicit ProgramSettings(const QUrl& base)
    {
        // One local server answers both the API paths and the sign-in page, so backend and website
        // get the same base address.
        qputenv("QUORVIK_BACKEND_URL", base.toString().toUtf8());
        qputenv("QUORVIK_WEBSITE_URL", base.toString().toUtf8());
        qputenv("QUORVIK_OAUTH_CLIENT_ID", LocalBackendFixture::clientID.toUtf8());
    }
    // Removes the variables rather than putting earlier values back.
    ~ProgramSettings()
    {
        for (const char* name : { "QUORVIK_BACKEND_URL", "QUORVIK_WEBSITE_URL", "QUORVIK_OAUTH_CLIENT_ID" })
            qunsetenv(name);
    }
};

} // namespace

// Every test function builds its own LocalBackendFixture, and QtTest runs a data-driven function
// once per row, so each row starts with a fresh backend. A function ending in _data only fills the
// table for the function it is named after. Tests about expiry move f.now forward instead of
// waiting.
class tst_LocalBackendSignIn : public QObject {
    Q_OBJECT
private slots:
    void theProgramSignsInThroughThePageAndKeepsItsProfile()
    {
        LocalBackendFixture f;
        QVERIFY(f.started);
        // Takes its address from the running backend, so it has to follow the check of f.started,
        // and it comes before AuthService so that the settings are in place for whatever the
        // service does.
        ProgramSettings settings(f.backend->baseURL());
        BackendHTTP http;
        FakeSecretStore keychain;
        AuthService auth(f.url(QStringLiteral("/auth/v1")), f.url(QStringLiteral("/oauth/authorize")),
            QStringLiteral("anon"), http, keychain);
        // The stand-in browser: the page, its button, then the redirect to the program.
        FakeWorkspace browser;
        // Lives outside the callback because the timer writes it after onOpen has returned. It
        // stays 0 until the redirect has been followed.
        int callbackStatus = 0;
        browser.onOpen = [&](const QUrl& url) {
            // The zero timer puts the browser's work off until onOpen has returned and the event
            // loop runs again; done inline, it would hold up the program inside its own call to
            // open the page. The URL is captured by value because the reference may be gone by
            // then.
            QTimer::singleShot(0, [&f, url, &callbackStatus] {
                const LocalReply page = f.openPage(url);
                const LocalReply redirect
                    = f.decide(LocalBackendFixture::requestID(page.body), QStringLiteral("allow"));
                QNetworkAccessManager other;
                QNetworkReply* reply = other.get(QNetworkRequest(QUrl(QString::fromUtf8(redirect.location))));
                // Waiting runs a nested event loop, so work on this thread, such as answering the
                // callback, can go on meanwhile. With no answer in 30 seconds the status attribute
                // is unset and reads as 0, which fails the check for 200 below.
                QSignalSpy done(reply, &QNetworkReply::finished);
                done.wait(30000);
                callbackStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                delete reply;
            });
        };
        auth.setBrowserSignIn({ &browser, 0, {} });

        // waitFor runs the event loop until the coroutine ends, which is also what lets the
        // browser's timer fire.
        const auto signedIn = QCoro::waitFor(auth.signInViaBrowser());
        // The message depends on the same condition, so error() is not called on a result that
        // succeeded.
        QVERIFY2(signedIn, qPrintable(signedIn ? QString() : signedIn.error().description()));
        // Sign-in may finish before the browser has read the answer to its callback, so this keeps
        // the event loop running until the status arrives.
        QTRY_COMPARE(callbackStatus, 200);
        QVERIFY(auth.isSignedIn());
        QCOMPARE(auth.user()->email, QStringLiteral("ada@localhost"));
        QCOMPARE(auth.user()->firstName, std::optional<QString>(QStringLiteral("Ada")));
        QCOMPARE(auth.user()->lastName, std::optional<QString>(QStringLiteral("Lovelace")));

        QVERIFY(QCoro::waitFor(auth.updateProfile(QStringLiteral("Grace"), QStringLiteral("Hopper"))));
        const auto token = QCoro::waitFor(auth.currentAccessToken());
        QVERIFY(token);
        // Asks the backend itself, not auth.user(), so the new name must really have been stored
        // there.
        const QJsonObject user = f.send("GET", QStringLiteral("/auth/v1/user"), {}, {}, *token).json();
        QCOMPARE(user.value(QStringLiteral("user_metadata")).toObject().value(QStringLiteral("first_name")).toString(),
            QStringLiteral("Grace"));

        // The eight-byte PNG signature plus 64 filler bytes, 72 in all. The length is given
        // explicitly so that exactly those eight bytes are taken.
        const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');
        const auto address = QCoro::waitFor(auth.uploadAvatar(picture, QStringLiteral("image/png")));
        QVERIFY2(address, qPrintable(address ? QString() : address.error().description()));
        const QUrl shown(*address);
        // send takes a path on the backend, so only the path of the returned address is used. The
        // bytes must come back unchanged.
        const LocalReply served = f.send("GET", shown.path());
        QCOMPARE(served.status, 200);
        QCOMPARE(served.body, picture);
        QCOMPARE(auth.user()->avatarURL, std::optional<QString>(*address));
    }

    // Each way a code exchange can be wrong, after a sign-in whose code is good.
    void theCodeExchangeChecksEverything_data()
    {
        // The value picks the branch in the test below. A value without a branch of its own falls
        // through to the unknown code case, so a new row needs a new branch too.
        QTest::addColumn<QString>("mistake");
        QTest::newRow("wrong verifier") << QStringLiteral("verifier");
        QTest::newRow("code used twice") << QStringLiteral("reuse");
        QTest::newRow("other redirect address") << QStringLiteral("redirect");
        QTest::newRow("code too old") << QStringLiteral("expired");
        QTest::newRow("unknown code") << QStringLiteral("unknown");
    }
    // Gets a good code through the page first and then spoils one thing, so the refusal can only
    // come from that one thing. All rows expect the same answer: 400 with invalid_grant, a
    // description and no access token.
    void theCodeExchangeChecksEverything()
    {
        QFETCH(QString, mistake);
        LocalBackendFixture f;
        QVERIFY(f.started);
        const OAuthPKCEPair pkce = OAuthSecurity::makePKCEPair();
        const LocalReply redirect
            = f.decide(LocalBackendFixture::requestID(f.openPage(f.authorizeURL(pkce.challenge)).body), "allow");
        QCOMPARE(redirect.status, 303);
        const QString code = LocalBackendFixture::codeOf(redirect);
        QVERIFY(!code.isEmpty());

        LocalReply answer;
        QString firstRefresh;
        if (mistake == u"verifier") {
            // The verifier of a second, unrelated pair does not hash to the challenge the code was
            // issued for.
            answer = f.exchange(code, OAuthSecurity::makePKCEPair().verifier);
        } else if (mistake == u"reuse") {
            // The first use has to succeed, or the second would prove nothing about reuse. Only
            // this branch fills firstRefresh, which is what switches on the session check at the
            // end.
            const LocalReply first = f.exchange(code, pkce.verifier);
            QCOMPARE(first.status, 200);
            firstRefresh = first.json().value(QStringLiteral("refresh_token")).toString();
            answer = f.exchange(code, pkce.verifier);
        } else if (mistake == u"redirect") {
            // Host and path match the address the page redirects to; only the port differs, 9
            // instead of 45821.
            answer = f.exchange(code, pkce.verifier, QStringLiteral("http://127.0.0.1:9/oauth/callback"));
        } else if (mistake == u"expired") {
            // Moves the fixture's clock, not real time: 301 seconds after the sign-in the code
            // must be dead, even with the right verifier.
            f.now = f.now.addSecs(301);
            answer = f.exchange(code, pkce.verifier);
        } else {
            answer = f.exchange(localbackend::WebToken::randomText(32), pkce.verifier);
        }
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.json().value(QStringLiteral("error")).toString(), QStringLiteral("invalid_grant"));
        QVERIFY(!answer.json().value(QStringLiteral("error_description")).toString().isEmpty());
        QVERIFY(!answer.json().contains(QStringLiteral("access_token")));
        // A code seen twice takes back the session it gave.
        if (!firstRefresh.isEmpty())
            QCOMPARE(f.refresh(firstRefresh).status, 400);
    }

    void thePageRefusesRequestsItCannotAnswerSafely_data()
    {
        QTest::addColumn<QString>("query");
        const QString challenge = OAuthSecurity::makePKCEPair().challenge;
        // Ends in an open redirect_uri= so that each row can append its own percent-encoded
        // address. The rows change a copy, because replace works in place.
        const QString good = QStringLiteral("response_type=code&client_id=quorvik-local&state=s&code_challenge=")
            + challenge + QStringLiteral("&code_challenge_method=S256&redirect_uri=");
        // The ampersand goes together with the parameter, so the rest of the query stays well
        // formed and only the state is missing.
        QTest::newRow("no state") << QString(good).replace(QStringLiteral("state=s&"), QString())
                + QStringLiteral("http%3A%2F%2F127.0.0.1%3A45821%2Foauth%2Fcallback");
        QTest::newRow("another client") << QString(good).replace(QStringLiteral("quorvik-local"), QStringLiteral("x"))
                + QStringLiteral("http%3A%2F%2F127.0.0.1%3A45821%2Foauth%2Fcallback");
        QTest::newRow("redirect off this machine")
            << good + QStringLiteral("http%3A%2F%2Fexample.org%2Foauth%2Fcallback");
        // The challenge itself stays as it was; only the method name changes, since PKCE also
        // knows an unhashed method.
        QTest::newRow("plain challenge") << QString(good).replace(QStringLiteral("S256"), QStringLiteral("plain"))
                + QStringLiteral("http%3A%2F%2F127.0.0.1%3A45821%2Foauth%2Fcallback");
    }
    // Besides the 400, the page must carry no request ID, so there is nothing a later decision
    // could refer to.
    void thePageRefusesRequestsItCannotAnswerSafely()
    {
        QFETCH(QString, query);
        LocalBackendFixture f;
        QVERIFY(f.started);
        const LocalReply page = f.send("GET", QStringLiteral("/oauth/authorize?") + query);
        QCOMPARE(page.status, 400);
        QVERIFY(LocalBackendFixture::requestID(page.body).isEmpty());
    }

    // Walks one request through its life: a made-up ID is refused, the real one is denied, and a
    // second decision on it fails. Allowing therefore needs a new page. The state must come back
    // unchanged with both outcomes.
    void theButtonAnswersOnlyItsOwnRequestWithItsOwnState()
    {
        LocalBackendFixture f;
        QVERIFY(f.started);
        const OAuthPKCEPair pkce = OAuthSecurity::makePKCEPair();
        const QString state = OAuthSecurity::makeState();
        const QString request = LocalBackendFixture::requestID(f.openPage(f.authorizeURL(pkce.challenge, state)).body);
        QVERIFY(!request.isEmpty());

        QCOMPARE(
            f.decide(localbackend::WebToken::randomText(24), QStringLiteral("allow")).status, 400); // a forged request
        // The refused ID before this must not have used up the real request. A denial is still a
        // redirect to the program, carrying an error in place of a code.
        const LocalReply denied = f.decide(request, QStringLiteral("deny"));
        QCOMPARE(denied.status, 303);
        const QUrlQuery deniedQuery(QUrl(QString::fromUtf8(denied.location)).query());
        QCOMPARE(deniedQuery.queryItemValue(QStringLiteral("error")), QStringLiteral("access_denied"));
        // Without FullyDecoded some characters could stay percent-encoded, and the comparison with
        // the raw state would fail.
        QCOMPARE(deniedQuery.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), state);
        QCOMPARE(f.decide(request, QStringLiteral("allow")).status, 400); // one decision a page

        // Same challenge and state, but a new page and so a new request ID; the first one is
        // spent.
        const QString again = LocalBackendFixture::requestID(f.openPage(f.authorizeURL(pkce.challenge, state)).body);
        const LocalReply allowed = f.decide(again, QStringLiteral("allow"));
        const QUrl target(QString::fromUtf8(allowed.location));
        QCOMPARE(target.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(target.port(), 45821);
        QCOMPARE(target.path(), QStringLiteral("/oauth/callback"));
        QCOMPARE(QUrlQuery(target.query()).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), state);
    }

    // Timeline in seconds from sign-in: at 61 the 60-second access token has expired and the
    // refresh token is rotated; at 91, 30 after the rotation, the old refresh token still yields
    // the same successor; at 122, 61 after the rotation, it is refused.
    void tokensExpireAndRefreshTokensAreUsedOnce()
    {
        LocalBackendFixture f(std::chrono::seconds(60));
        QVERIFY(f.started);
        const QJsonObject first = f.signIn();
        const QString access = first.value(QStringLiteral("access_token")).toString();
        const QString refresh = first.value(QStringLiteral("refresh_token")).toString();
        QCOMPARE(first.value(QStringLiteral("expires_in")).toInteger(), 60);
        QCOMPARE(f.send("GET", QStringLiteral("/auth/v1/user"), {}, {}, access).status, 200);

        f.now = f.now.addSecs(61);
        const LocalReply expired = f.send("GET", QStringLiteral("/auth/v1/user"), {}, {}, access);
        QCOMPARE(expired.status, 401);
        // Expiry has its own error code, unlike the bad_jwt of a forged token, so a client can
        // tell when refreshing is worthwhile.
        QCOMPARE(expired.json().value(QStringLiteral("error_code")).toString(), QStringLiteral("token_expired"));

        const QJsonObject second = f.refresh(refresh).json();
        const QString newAccess = second.value(QStringLiteral("access_token")).toString();
        const QString newRefresh = second.value(QStringLiteral("refresh_token")).toString();
        QVERIFY(!newRefresh.isEmpty());
        QVERIFY(newRefresh != refresh);
        QCOMPARE(f.send("GET", QStringLiteral("/auth/v1/user"), {}, {}, newAccess).status, 200);

        // The old refresh token again, soon: its answer was lost on the way, so the same
        // successor comes back (with a new access token).
        f.now = f.now.addSecs(30);
        const LocalReply lost = f.refresh(refresh);
        QCOMPARE(lost.status, 200);
        QCOMPARE(lost.json().value(QStringLiteral("refresh_token")).toString(), newRefresh);
        QCOMPARE(f.send("GET", QStringLiteral("/auth/v1/user"), {}, {},
                      lost.json().value(QStringLiteral("access_token")).toString())
                     .status,
            200);

        // After the grace period: refused, and the session it belonged to ends.
        f.now = f.now.addSecs(31);
        // The order matters: refusing the old token is what ends the session. Tried first,
        // newRefresh would still be good and would simply be rotated.
        QCOMPARE(f.refresh(refresh).status, 400);
        QCOMPARE(f.refresh(newRefresh).status, 400);
    }

    // Once the successor was used, the rotated token is a replay even within the grace period.
    void aReplayAfterTheSuccessorWasUsedEndsTheSession()
    {
        // The clock is not moved here, so the grace period cannot be the reason for the refusal;
        // only the use of the second token can.
        LocalBackendFixture f;
        QVERIFY(f.started);
        const QString first = f.signIn().value(QStringLiteral("refresh_token")).toString();
        const QString second = f.refresh(first).json().value(QStringLiteral("refresh_token")).toString();
        const QString third = f.refresh(second).json().value(QStringLiteral("refresh_token")).toString();
        // An empty third token could be refused for being empty, and the last check would then say
        // nothing about the session.
        QVERIFY(!third.isEmpty());
        QCOMPARE(f.refresh(first).status, 400);
        QCOMPARE(f.refresh(third).status, 400);
    }

    void forgedTokensAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("another key") << QStringLiteral("key");
        QTest::newRow("no signature algorithm") << QStringLiteral("none");
        QTest::newRow("not a token") << QStringLiteral("junk");
    }
    // Signs in for real to get an existing user ID, so the forged claims name a valid user and
    // only the token itself can be at fault.
    void forgedTokensAreRefused()
    {
        QFETCH(QString, kind);
        LocalBackendFixture f;
        QVERIFY(f.started);
        const QString userID
            = f.signIn().value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
        // Expires an hour ahead on the fixture's clock, so the answer cannot be token_expired.
        const QJsonObject claims { { QStringLiteral("sub"), userID },
            { QStringLiteral("exp"), f.now.toSecsSinceEpoch() + 3600 } };
        QString token;
        if (kind == u"key") {
            token = localbackend::WebToken::sign(claims, QByteArray(32, 'k'));
        } else if (kind == u"none") {
            // Header and claims are well formed, and the closing dot leaves the third part, the
            // signature, empty.
            token = QString::fromLatin1(localbackend::WebToken::base64Url(R"({"alg":"none"})") + '.'
                + localbackend::WebToken::base64Url(QJsonDocument(claims).toJson()) + '.');
        } else {
            token = QStringLiteral("junk");
        }
        const LocalReply answer = f.send("GET", QStringLiteral("/auth/v1/user"), {}, {}, token);
        QCOMPARE(answer.status, 401);
        QCOMPARE(answer.json().value(QStringLiteral("error_code")).toString(), QStringLiteral("bad_jwt"));
    }
};

QUORVIK_TEST_MAIN(tst_LocalBackendSignIn)

} // namespace LocalBackendSignInTests

#include "tst_LocalBackendSignIn.moc"

// Browser sign-in end to end: a fake desktop whose "browser" requests the loopback
// redirect over a raw socket, the real listener (on a port the system picks, so no
// other test's server can hold it), and the test backend for the code exchange and
// the user's record.
#include "Account/OAuthLoopbackListener.h"
#include "Account/OAuthSecurity.h"
#include "support/AuthServiceHarness.h"
#include "support/FakeWorkspace.h"
#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/RawHttpClient.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <vector>

namespace AuthBrowserSignInTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

const QString tokenPath = QStringLiteral("/auth/v1/oauth/token");
const QString userPath = QStringLiteral("/auth/v1/user");
// The keychain item under which a finished sign-in is expected to be saved.
const QString v2 = QStringLiteral("auth_session_v2");
const QByteArray userRecord
    = "{\"id\":\"u-7\",\"email\":\"ada@example.test\",\"user_metadata\":{\"first_name\":\"Ada\"}}";

// The service with a fake desktop, the real listener and timers the test fires.
struct SignIn {
    AuthServiceHarness h;
    FakeWorkspace workspace;
    // The service owns the timers, so these are guarded pointers: an entry turns null when its
    // timer is destroyed, but stays in the list.
    std::vector<QPointer<ManualContinuousTimer>> timers;
    // The browser's visits to the loopback address, in order.
    std::vector<std::unique_ptr<RawHttpClient>> visits;

    // Port 0: each attempt listens on a free port of the system's choosing.
    explicit SignIn(quint16 port = 0)
    {
        // Has to come first, since listenOn() reaches through h.service.
        h.make();
        listenOn(port);
    }
    void listenOn(quint16 port)
    {
        // May be called again between attempts to change the port, as
        // aSecondSignInReplacesTheFirst does. The factory captures this, so the SignIn object must
        // not move or go away while the service can still ask for timers.
        h.service->setBrowserSignIn({ &workspace, port, [this] {
                                         auto timer = std::make_unique<ManualContinuousTimer>();
                                         timers.emplace_back(timer.get());
                                         return timer;
                                     } });
    }
    // The port of the latest attempt, as its sign-in page names it in the redirect.
    quint16 callbackPort() const
    {
        // With no page opened there is no redirect to read, and 0 stands for "no port".
        if (workspace.opened.isEmpty())
            return 0;
        const QUrl redirect(QUrlQuery(workspace.opened.last()).queryItemValue(QStringLiteral("redirect_uri")));
        return quint16(redirect.port(0));
    }

    // The browser, sent back with this query (the state the sign-in page had, unless told).
    void redirectWith(const QByteArray& query)
    {
        // Runs while the service is opening its page. visit() takes the port from
        // workspace.opened, so the page must already be recorded there when this handler is
        // called.
        workspace.onOpen = [this, query](const QUrl& url) {
            QByteArray q = query;
            // Puts in the state of the page just opened, so that the redirect belongs to this
            // attempt. A query without the marker goes out unchanged.
            q.replace("{state}", QUrlQuery(url).queryItemValue(QStringLiteral("state")).toUtf8());
            visit("/oauth/callback?" + q);
        };
    }
    RawHttpClient& visit(const QByteArray& target)
    {
        visits.push_back(std::make_unique<RawHttpClient>());
        // Refers to the heap object, not to the vector's slot, so it stays valid when later visits
        // make the vector grow.
        RawHttpClient& browser = *visits.back();
        const QByteArray port = QByteArray::number(callbackPort());
        // A browser that could not connect sends nothing but is still kept and returned, so the
        // failure shows in the caller's checks.
        if (browser.connectTo(callbackPort()))
            browser.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n");
        return browser;
    }
    ManualContinuousTimer* waitTimer() const
    {
        // The factory can be asked for more than one timer, so the callback wait is picked out by
        // its interval, and only while the timer is alive and running. Null means that no attempt
        // is waiting.
        for (const auto& t : timers)
            if (t && t->isActive() && t->interval == AuthService::browserCallbackWait)
                return t.data();
        return nullptr;
    }

    // The defaults script a successful exchange and user read; a test passes its own reply to make
    // one of the two steps fail.
    void scriptBackend(ScriptedReply tokens = ScriptedReply::json(200,
                           QByteArray("{\"access_token\":\"oa-access\",\"refresh_token\":\"oa-refresh\","
                                      "\"token_type\":\"bearer\",\"expires_in\":3600}")),
        ScriptedReply user = ScriptedReply::json(200, userRecord))
    {
        h.backend.route("POST", tokenPath, std::move(tokens));
        h.backend.route("GET", userPath, std::move(user));
    }

    // Blocks in an event loop until the attempt ends, so the redirect has to be arranged
    // beforehand. Tests that act in the middle of an attempt keep the task and wait for it later.
    tl::expected<void, AuthError> run() { return QCoro::waitFor(h.service->signInViaBrowser()); }
};

// Keeps the order and any repeats, so one comparison checks order, absence and extra items
// together.
QStringList queryNames(const QUrl& url)
{
    QStringList names;
    for (const auto& [name, value] : QUrlQuery(url).queryItems())
        names << name;
    return names;
}

} // namespace

class tst_AuthBrowserSignIn : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test, which also undoes the blank id set by anEmptyClientIDOpensNothing.
    // The spaces matter: theWholeSignIn expects the trimmed "client-1".
    void init() { qputenv("QUORVIK_OAUTH_CLIENT_ID", " client-1 "); }

    void theWholeSignIn()
    {
        SignIn s;
        s.scriptBackend();
        s.redirectWith("code=the-code&state={state}");
        LogCapture log(QStringLiteral("auth"));

        const auto result = s.run();
        QVERIFY2(result, qPrintable(result ? QString() : result.error().description()));

        // The sign-in page: seven items in order, the challenge of the verifier sent later.
        QCOMPARE(s.workspace.opened.size(), 1);
        const QUrl page = s.workspace.opened.first();
        QCOMPARE(page.adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("https://site.test/oauth/authorize")));
        QCOMPARE(queryNames(page),
            (QStringList { "response_type", "client_id", "redirect_uri", "state", "code_challenge",
                "code_challenge_method", "scope" }));
        const QUrlQuery pageQuery(page);
        QCOMPARE(pageQuery.queryItemValue("client_id"), QStringLiteral("client-1"));
        // The system picks the port, so the expected redirect can only be built from the one the
        // page names.
        const quint16 port = s.callbackPort();
        QVERIFY(port != 0);
        const QString redirect = QStringLiteral("http://127.0.0.1:%1/oauth/callback").arg(port);
        QCOMPARE(pageQuery.queryItemValue("redirect_uri"), redirect);
        QCOMPARE(pageQuery.queryItemValue("state").size(), 43);
        // Checked on the encoded text because decoding would hide the difference between %20 and
        // +. It also pins the scope as the last item.
        QVERIFY(page.toString(QUrl::FullyEncoded).endsWith(QStringLiteral("&scope=email%20profile")));

        // The browser saw the success page.
        QCOMPARE(s.visits.size(), size_t(1));
        // Lets the whole reply arrive before its status line and body are compared.
        QVERIFY(s.visits.front()->waitForClose());
        QCOMPARE(s.visits.front()->statusLine(), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(s.visits.front()->body(), OAuthLoopbackListener::successPage());

        // The exchange: form-encoded, ordered by name, without the API key or a bearer.
        QCOMPARE(s.h.backend.requests("POST", tokenPath).size(), 1);
        const RecordedRequest exchange = s.h.backend.lastRequest("POST", tokenPath);
        QCOMPARE(exchange.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(!exchange.headers.contains("apikey"));
        QVERIFY(!exchange.headers.contains("Authorization"));
        const QUrlQuery form(QString::fromLatin1(exchange.body));
        // The made-up "x:" address lets queryNames() read the form body as if it were a query.
        QCOMPARE(queryNames(QUrl(QStringLiteral("x:?") + QString::fromLatin1(exchange.body))),
            (QStringList { "client_id", "code", "code_verifier", "grant_type", "redirect_uri" }));
        const QString verifier = form.queryItemValue("code_verifier");
        QCOMPARE(verifier.size(), 64);
        // Ties the two requests together: the verifier sent in the exchange must produce the
        // challenge already shown on the page, or the server could not match them.
        QCOMPARE(OAuthSecurity::challenge(verifier), pageQuery.queryItemValue("code_challenge"));
        // The byte-for-byte comparison also pins the escaping, which the parsed form above hides:
        // the redirect address goes out with its colon and slashes as they are.
        QCOMPARE(exchange.body,
            "client_id=client-1&code=the-code&code_verifier=" + verifier.toLatin1()
                + "&grant_type=authorization_code&redirect_uri=" + redirect.toLatin1());

        // The user's record is read with the new token, then the session is adopted.
        const RecordedRequest userRead = s.h.backend.lastRequest("GET", userPath);
        // Unlike the exchange, this request carries both the API key and a bearer token.
        QCOMPARE(userRead.header("Authorization"), QByteArray("Bearer oa-access"));
        QCOMPARE(userRead.header("apikey"), QByteArray("anon-key"));
        QVERIFY(s.h.service->user());
        QCOMPARE(s.h.service->user()->id, QStringLiteral("u-7"));
        QCOMPARE(s.h.service->user()->firstName, QStringLiteral("Ada"));
        QCOMPARE(s.h.service->sessionGrant(), SessionGrant::oauth);
        QVERIFY(!s.h.service->savedSessionIssue());
        // The saved item is decoded separately from the service's state, so a session held only in
        // memory would fail here.
        const auto saved = StoredSession::decode(s.h.keychain.items.value(v2).toUtf8());
        QVERIFY(saved);
        QCOMPARE(saved->accessToken, QStringLiteral("oa-access"));
        QCOMPARE(saved->refreshToken, QStringLiteral("oa-refresh"));
        QCOMPARE(saved->sessionGrant, QStringLiteral("oauth"));
        // Compares the complete captured log, so an extra line fails the test as well as a missing
        // one.
        QCOMPARE(
            log.lines(), (QStringList { "Opening browser sign-in at site.test", "Signed in through system browser" }));

        // The port is free again.
        QTcpServer next;
        // Listening on the same port works only once the attempt has closed its own listener.
        QVERIFY(next.listen(QHostAddress(QHostAddress::LocalHost), port));
    }

    // A redirect with another state (a forgery, or a stale tab) ends nothing and sends no
    // token request; the attempt then times out.
    void aForeignStateEndsNothing()
    {
        SignIn s;
        s.scriptBackend();
        RawHttpClient* forged = nullptr;
        // The plain pointer stays good because s.visits owns the client until the end of the test.
        s.workspace.onOpen = [&](const QUrl&) { forged = &s.visit("/oauth/callback?code=evil&state=guess"); };
        // The coroutine runs at once up to its first real wait, so the page has been opened and
        // forged is set when the call returns.
        auto task = s.h.service->signInViaBrowser();
        QVERIFY(forged);
        QVERIFY(forged->waitForClose());
        QCOMPARE(forged->statusLine(), QByteArray("HTTP/1.1 400 Bad Request"));
        // A wait timer that is still running shows that the refused visit did not end the attempt.
        QVERIFY(s.waitTimer());
        QVERIFY(s.waitTimer()->isActive());
        // Fires the timeout by hand, so the test spends no real time waiting.
        s.waitTimer()->elapse();

        const auto result = QCoro::waitFor(std::move(task));
        QVERIFY(!result);
        QCOMPARE(result.error(), AuthError::oauth(QStringLiteral("Sign-in timed out. Please try again.")));
        // No request of any kind: the code from the foreign redirect was never offered for
        // exchange.
        QVERIFY(s.h.backend.requests().isEmpty());
        QVERIFY(!s.h.service->isSignedIn());
        QVERIFY(s.h.keychain.items.isEmpty());
    }

    // Redirects that carry this attempt's state but no usable code.
    void redirectsWithoutACode_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<AuthError>("error");
        // Of the errors in this table only access_denied becomes the cancelled kind; the others
        // surface as sign-in errors with a text.
        QTest::newRow("the user declined")
            << QByteArray("error=access_denied&state={state}") << AuthError::of(AuthError::Kind::browserLoginCancelled);
        QTest::newRow("an error without a description")
            << QByteArray("error=server_error&state={state}") << AuthError::oauth("server_error");
        // The state comes first here, so the order of the items must not matter. The description
        // is decoded from "Scope%20refused" and takes precedence over the bare error name.
        QTest::newRow("an error with a description")
            << QByteArray("state={state}&error=invalid_scope&error_description=Scope%20refused")
            << AuthError::oauth("Scope refused");
        // An empty code and a missing one must end in the same message.
        QTest::newRow("an empty code") << QByteArray("code=&state={state}")
                                       << AuthError::oauth("The browser did not return an authorization code.");
        QTest::newRow("no code") << QByteArray("state={state}")
                                 << AuthError::oauth("The browser did not return an authorization code.");
    }
    void redirectsWithoutACode()
    {
        QFETCH(QByteArray, query);
        QFETCH(AuthError, error);
        SignIn s;
        // The backend would answer an exchange successfully, so a token request made by mistake
        // would show up in the checks below.
        s.scriptBackend();
        s.redirectWith(query);
        const auto result = s.run();
        QVERIFY(!result);
        QCOMPARE(result.error(), error);
        QVERIFY(s.h.backend.requests().isEmpty());
        QVERIFY(!s.h.service->isSignedIn());
    }

    // A failed exchange or user read leaves the service as it was: no token, no item.
    void failuresAfterTheRedirect_data()
    {
        QTest::addColumn<ScriptedReply>("tokens");
        QTest::addColumn<ScriptedReply>("user");
        QTest::addColumn<int>("kind");
        // Leaves out token_type and expires_in; the last row expects the exchange to pass without
        // them.
        const ScriptedReply goodTokens
            = ScriptedReply::json(200, QByteArray("{\"access_token\":\"oa-access\",\"refresh_token\":\"oa-refresh\"}"));
        QTest::newRow("code refused") << ScriptedReply::json(
            400, QByteArray("{\"error\":\"invalid_grant\",\"error_description\":\"Code expired\"}"))
                                      << ScriptedReply::json(200, userRecord) << int(AuthError::Kind::validationFailed);
        // A 200 reply is not enough: without a refresh token it counts as undecodable and no
        // session is adopted.
        QTest::newRow("no refresh token") << ScriptedReply::json(200, QByteArray("{\"access_token\":\"oa-access\"}"))
                                          << ScriptedReply::json(200, userRecord) << int(AuthError::Kind::decoding);
        QTest::newRow("no answer") << ScriptedReply::drop() << ScriptedReply::json(200, userRecord)
                                   << int(AuthError::Kind::network);
        // The exchange has succeeded by now, so this row checks that tokens already received are
        // dropped when the user cannot be read.
        QTest::newRow("user read refused")
            << goodTokens << ScriptedReply::json(401, QByteArray("{}")) << int(AuthError::Kind::validationFailed);
    }
    void failuresAfterTheRedirect()
    {
        QFETCH(ScriptedReply, tokens);
        QFETCH(ScriptedReply, user);
        QFETCH(int, kind);
        SignIn s;
        s.scriptBackend(tokens, user);
        s.redirectWith("code=the-code&state={state}");
        const auto result = s.run();
        QVERIFY(!result);
        // On a mismatch this prints the error's log code, which says more than two differing
        // numbers.
        if (result.error().kind != AuthError::Kind(kind))
            QFAIL(qPrintable(result.error().logCode()));
        QVERIFY(!s.h.service->isSignedIn());
        QVERIFY(!s.h.service->user());
        QVERIFY(s.h.keychain.items.isEmpty());
    }

    void anEmptyClientIDOpensNothing()
    {
        // Only white space, which must count as no id at all once trimmed.
        qputenv("QUORVIK_OAUTH_CLIENT_ID", " \t\n");
        SignIn s;
        const auto result = s.run();
        QVERIFY(!result);
        QCOMPARE(result.error(), AuthError::of(AuthError::Kind::oauthConfiguration));
        QVERIFY(s.workspace.opened.isEmpty());
        // Entries stay in the list after their timers are gone, so an empty list proves that no
        // timer was ever made.
        QVERIFY(s.timers.empty());
    }

    // No browser took the sign-in page: the attempt publishes the page and goes on
    // waiting, so the page opened by hand still signs in; given up, it frees the port.
    // Either way the page is gone once the attempt ends.
    void theDesktopCannotOpenTheBrowser_data()
    {
        QTest::addColumn<bool>("openedByHand");
        QTest::newRow("opened by hand") << true;
        QTest::newRow("given up") << false;
    }
    void theDesktopCannotOpenTheBrowser()
    {
        QFETCH(bool, openedByHand);
        SignIn s;
        s.scriptBackend();
        // The fake refuses the page but still records it in opened, where callbackPort() and the
        // steps below find it.
        s.workspace.accepts = false;
        // Set up before the attempt starts, or the first change would be missed.
        QSignalSpy published(s.h.service.get(), &AuthService::unopenedSignInPageChanged);
        auto attempt = s.h.service->signInViaBrowser();
        QCOMPARE(s.workspace.opened.size(), 1);
        QCOMPARE(s.h.service->unopenedSignInPage(), s.workspace.opened.first());
        QCOMPARE(published.count(), 1);
        QVERIFY(s.callbackPort() != 0);
        if (openedByHand) {
            // No onOpen handler is set in this test, so the state is copied from the recorded
            // page, as a user opening it by hand would carry it along.
            const QByteArray state = QUrlQuery(s.workspace.opened.first()).queryItemValue("state").toUtf8();
            s.visit("/oauth/callback?code=the-code&state=" + state);
        } else {
            s.h.service->cancelBrowserSignIn();
        }
        const auto result = QCoro::waitFor(std::move(attempt));
        QCOMPARE(bool(result), openedByHand);
        QCOMPARE(s.h.service->isSignedIn(), openedByHand);
        QVERIFY(s.h.service->unopenedSignInPage().isEmpty());
        // One further change, from clearing the page at the end, and the same count for both
        // outcomes.
        QCOMPARE(published.count(), 2);
        if (!openedByHand) {
            QCOMPARE(result.error(), AuthError::of(AuthError::Kind::browserLoginCancelled));
            QTcpServer next;
            // callbackPort() still answers after the attempt because the fake keeps the opened
            // page, although the service has cleared its own.
            QVERIFY(next.listen(QHostAddress(QHostAddress::LocalHost), s.callbackPort()));
        }
    }

    void thePortIsTaken()
    {
        // Holds a port for the length of the test, so the listener's attempt to bind the same one
        // must fail.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress(QHostAddress::LocalHost), 0));
        SignIn s(squatter.serverPort());
        const auto result = s.run();
        QVERIFY(!result);
        QCOMPARE(result.error().kind, AuthError::Kind::oauth);
        // Only the fixed beginning is compared; the reason that follows is left open.
        QVERIFY(result.error().message.startsWith(QStringLiteral("Could not start secure sign-in: ")));
        QVERIFY(s.workspace.opened.isEmpty());
    }

    // A second sign-in while the first waits: the first gives way (cancelled) instead of
    // keeping the port, and the second completes.
    void aSecondSignInReplacesTheFirst()
    {
        SignIn s;
        s.scriptBackend();
        // No redirect is arranged yet, so this attempt opens its page and stays waiting with its
        // port held.
        auto first = s.h.service->signInViaBrowser();
        QCOMPARE(s.workspace.opened.size(), 1);
        const QString firstState = QUrlQuery(s.workspace.opened.first()).queryItemValue("state");
        const quint16 firstPort = s.callbackPort();
        QVERIFY(firstPort != 0);

        // The second asks for the port the first holds.
        s.listenOn(firstPort);
        s.redirectWith("code=the-code&state={state}");
        const auto second = QCoro::waitFor(s.h.service->signInViaBrowser());
        QVERIFY2(second, qPrintable(second ? QString() : second.error().description()));
        // Collected only after the second has finished, so the second may not depend on anyone
        // waiting for the first.
        const auto firstResult = QCoro::waitFor(std::move(first));
        QVERIFY(!firstResult);
        QCOMPARE(firstResult.error(), AuthError::of(AuthError::Kind::browserLoginCancelled));
        QCOMPARE(s.workspace.opened.size(), 2);
        // With a new state for the second attempt, a late redirect from the first page cannot
        // complete it.
        QVERIFY(QUrlQuery(s.workspace.opened.last()).queryItemValue("state") != firstState);
        QCOMPARE(s.callbackPort(), firstPort);
        QVERIFY(s.h.service->isSignedIn());
        // A single exchange in all, so the replaced attempt asked for no token.
        QCOMPARE(s.h.backend.requests("POST", tokenPath).size(), 1);
    }

    void cancellingTheWait()
    {
        SignIn s;
        auto task = s.h.service->signInViaBrowser();
        // Must come before waitFor, which would otherwise block, as no redirect is on its way.
        s.h.service->cancelBrowserSignIn();
        const auto result = QCoro::waitFor(std::move(task));
        QVERIFY(!result);
        QCOMPARE(result.error(), AuthError::of(AuthError::Kind::browserLoginCancelled));
        QVERIFY(!s.h.service->isSignedIn());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AuthBrowserSignIn)

} // namespace AuthBrowserSignInTests

#include "tst_AuthBrowserSignIn.moc"

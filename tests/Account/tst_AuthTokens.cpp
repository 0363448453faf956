// Access tokens and their refresh, end to end against the test backend.
#include "support/AuthServiceHarness.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QTest>

namespace AuthTokensTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Routes in the fake backend match on method and path alone. The query is no part of either path,
// so grant_type has to be checked through rawQuery.
const QString tokenPath = QStringLiteral("/auth/v1/token");
const QString oauthPath = QStringLiteral("/auth/v1/oauth/token");

enum class Op { access, realtime };

// Waiting runs a nested event loop until the coroutine ends, so the backend can answer on this
// same thread. An empty result means the service had no usable token to give.
std::optional<QString> token(AuthService& auth, Op op)
{
    return QCoro::waitFor(op == Op::access ? auth.currentAccessToken() : auth.currentRealtimeAccessToken());
}

// Reads what was written to the keychain instead of asking AuthService, so a comparison proves the
// session was persisted. If nothing can be decoded, the default session makes the comparison fail
// instead of reading an empty optional.
StoredSession savedSession(const FakeSecretStore& keychain)
{
    return StoredSession::decode(keychain.items.value(QStringLiteral("auth_session_v2")).toUtf8())
        .value_or(StoredSession {});
}

} // namespace

// Slots that need a service build their own harness, so sessions, recorded requests and timer
// counts never carry over between tests or data rows. A stored session must be in the fake
// keychain before make() for the service to start from it.
class tst_AuthTokens : public QObject {
    Q_OBJECT
private slots:
    void expiry_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("expiry"); // seconds since 1970; -1 for none
        // JWT segments are base64url without padding, hence both flags. The "h" and "s" around the
        // payload are mere fillers: a single character is not valid base64, yet rows using them
        // expect an expiry, so only the payload has to decode.
        const auto seg = [](const QByteArray& json) {
            return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        QTest::newRow("integer exp") << "h." + seg("{\"exp\":1700000000}") + ".s" << qint64(1700000000);
        // The fraction is cut off, not rounded: 1700000000.9 gives 1700000000 and not 1700000001.
        QTest::newRow("fractional exp") << "h." + seg("{\"exp\":1700000000.9}") + ".s" << qint64(1700000000);
        QTest::newRow("url-safe alphabet")
            << "h." + seg("{\"exp\":1700000000,\"n\":\">>>???\"}") + ".s" << qint64(1700000000);
        // There must be exactly three parts, but the last may be empty: the trailing dot alone is
        // enough here, while the next row, without that dot, yields no expiry.
        QTest::newRow("empty signature") << "h." + seg("{\"exp\":5}") + "." << qint64(5);
        QTest::newRow("two parts") << "h." + seg("{\"exp\":5}") << qint64(-1);
        QTest::newRow("four parts") << "h." + seg("{\"exp\":5}") + ".s.x" << qint64(-1);
        // Five characters are 4 + 1, a length base64 can never produce, since one leftover
        // character holds just 6 bits and cannot make a byte.
        QTest::newRow("4n+1 payload") << QStringLiteral("h.abcde.s") << qint64(-1);
        QTest::newRow("not base64") << QStringLiteral("h.ab*d.s") << qint64(-1);
        // A quoted number is not converted. The exp value must be a JSON number, or the token
        // counts as having no known expiry.
        QTest::newRow("exp as text") << "h." + seg("{\"exp\":\"5\"}") + ".s" << qint64(-1);
        QTest::newRow("payload an array") << "h." + seg("[5]") + ".s" << qint64(-1);
        QTest::newRow("opaque token") << QStringLiteral("sb-opaque-token") << qint64(-1);
    }
    void expiry()
    {
        QFETCH(QString, token);
        QFETCH(qint64, expiry);
        // A missing date is mapped to -1 so that both outcomes fit one column. A real exp of -1
        // would look the same, so no row may use one.
        const auto date = AuthService::tokenExpirationDate(token);
        QCOMPARE(date ? date->toSecsSinceEpoch() : qint64(-1), expiry);
    }

    // An "exp" too large for a time of day: the token lasts as long as a date can.
    void expiryBeyondTheDateRange_data()
    {
        QTest::addColumn<QString>("exp");
        QTest::addColumn<bool>("future");
        // 1e300 is a valid double but far outside qint64, which ends near 9.2e18, so a plain cast
        // would be undefined behaviour. The result has to stay a valid date at the right end of
        // the range.
        QTest::newRow("huge") << "1e300" << true;
        QTest::newRow("hugely negative") << "-1e300" << false;
    }
    void expiryBeyondTheDateRange()
    {
        QFETCH(QString, exp);
        QFETCH(bool, future);
        const QByteArray json = "{\"exp\":" + exp.toLatin1() + "}";
        const QString token = "h."
            + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) + ".s";
        const auto date = AuthService::tokenExpirationDate(token);
        QVERIFY(date && date->isValid());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Both comparisons run for each row. With 1e300 the date must be over 1000 years ahead and
        // also not 1000 years back; with -1e300 the two answers swap.
        QCOMPARE(*date > now.addYears(1000), future);
        QCOMPARE(*date < now.addYears(-1000), !future);
    }

    // When each token operation refreshes, waits, or hands out the token it holds.
    void tokenOperations_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<qint64>("secondsLeft"); // LLONG_MIN: not a JWT
        QTest::addColumn<bool>("waitsForNewToken");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<QString>("logLine");
        // Marks the rows whose token carries no expiry at all. The test body swaps it for a plain
        // word and never passes it to h.jwt().
        const qint64 opaque = std::numeric_limits<qint64>::min();
        // The rows lie on either side of the limits without naming them. At 200 s a backend call
        // waits for a new token while a live connection takes the old one and refreshes behind it;
        // at 10 s the live connection waits too; at 1200 s neither refreshes. A token without an
        // expiry is handed out as it is.
        QTest::newRow("200 s, backend") << Op::access << qint64(200) << true << 1
                                        << "auth: Access token near expiry — refreshing before use";
        QTest::newRow("expired, backend")
            << Op::access << qint64(-60) << true << 1 << "auth: Access token near expiry — refreshing before use";
        QTest::newRow("200 s, live") << Op::realtime << qint64(200) << false << 1
                                     << "auth: Using still-valid token for live connection; refreshing in background";
        QTest::newRow("10 s, live") << Op::realtime << qint64(10) << true << 1
                                    << "auth: Access token near expiry — refreshing before use";
        QTest::newRow("20 min, backend") << Op::access << qint64(1200) << false << 0 << "";
        QTest::newRow("20 min, live") << Op::realtime << qint64(1200) << false << 0 << "";
        QTest::newRow("opaque, backend") << Op::access << opaque << false << 0 << "";
        QTest::newRow("opaque, live") << Op::realtime << opaque << false << 0 << "";
    }
    void tokenOperations()
    {
        QFETCH(Op, op);
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, waitsForNewToken);
        QFETCH(int, refreshes);
        QFETCH(QString, logLine);

        AuthServiceHarness h;
        const QString old
            = secondsLeft == std::numeric_limits<qint64>::min() ? QStringLiteral("opaque") : h.jwt(secondsLeft, "old");
        const QString fresh = h.jwt(3600, "new");
        h.saveSession(old, "r-1");
        h.backend.route("POST", tokenPath, ScriptedReply::json(200, AuthServiceHarness::tokenReply(fresh, "r-2")));
        AuthService& auth = h.make();
        // Capture starts after make(), so lines logged while the service starts up cannot take the
        // place of the first line checked below.
        const LogCapture log;

        QCOMPARE(token(auth, op), std::optional<QString>(waitsForNewToken ? fresh : old));
        // In the "200 s, live" row the old token comes back before the refresh has ended. Waiting
        // until the new token is in the keychain keeps the request count and the log checks from
        // running too early.
        if (refreshes)
            QTRY_COMPARE(savedSession(h.keychain).accessToken, fresh);
        QCOMPARE(h.backend.requests().size(), refreshes);
        // value(0) gives an empty string when nothing was logged, which is just what the rows with
        // an empty logLine expect.
        QCOMPARE(log.tagged("auth").value(0), logLine);
        // Neither access token nor refresh token may show up in a log line. In the opaque rows the
        // old token is the word "opaque" itself, so a message using that word would fail here as
        // well.
        for (const QString& line : log.tagged())
            QVERIFY2(!line.contains(old) && !line.contains(fresh) && !line.contains("r-1") && !line.contains("r-2"),
                qPrintable(line));
    }

    // Five callers at once: one request, exactly as the server expects it; all get the new token.
    void concurrentCallersShareOneRefresh()
    {
        AuthServiceHarness h;
        const QString fresh = h.jwt(3600, "new");
        // The characters "+", "/" and "=" would change under URL or form encoding. The body check
        // below needs them verbatim, as JSON carries them.
        h.saveSession(h.jwt(100, "old"), "r+1/=");
        // The 50 ms delay holds the first refresh open while the other callers arrive. With an
        // instant reply, a later caller might find the new token already stored and the sharing
        // would go untested.
        h.backend.route("POST", tokenPath,
            ScriptedReply::json(200, AuthServiceHarness::tokenReply(fresh, "r-2"))
                .after(std::chrono::milliseconds(50)));
        AuthService& auth = h.make();

        QList<std::optional<QString>> results;
        std::vector<QCoro::Task<>> callers;
        for (int i = 0; i < 5; ++i) {
            // The lambda takes its data as parameters and captures nothing. Its closure is
            // destroyed at the end of this statement while the coroutine may still be suspended,
            // so captures would dangle; parameters are kept in the coroutine frame, and the
            // references point to locals declared outside the loop.
            callers.push_back([](AuthService& a, QList<std::optional<QString>>& out) -> QCoro::Task<> {
                out.append(co_await a.currentAccessToken());
            }(auth, results));
        }
        QTRY_COMPARE(results.size(), 5);
        for (const auto& r : results)
            QCOMPARE(r.value_or("<none>"), fresh);

        // A named copy, because r below refers to an element inside it.
        const auto sent = h.backend.requests();
        QCOMPARE(sent.size(), 1);
        const RecordedRequest& r = sent.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, tokenPath);
        QCOMPARE(r.rawQuery, QStringLiteral("grant_type=refresh_token"));
        QCOMPARE(r.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!r.headers.contains("Authorization"));
        QCOMPARE(r.body, QByteArray("{\"refresh_token\":\"r+1/=\"}"));
        QCOMPARE(savedSession(h.keychain),
            (StoredSession { fresh, "r-2", "password", AuthUser { "u-2", "", {}, {}, {}, {}, {} } }));
    }

    // What a refresh's outcome does to the session.
    void refreshOutcomes_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<bool>("keepsSession");
        QTest::addColumn<QString>("logLine");
        const QByteArray good = AuthServiceHarness::tokenReply("new.token.x", "r-2");
        const QString kept = QStringLiteral("auth: Token refresh failed; keeping saved session: %1");
        const QString cleared = QStringLiteral("auth: Token refresh rejected by auth server; clearing session");
        // Among these rows only 400 and 401 end the session, whatever the body says. 403, 500, an
        // unexpected success code, an unreadable body and a lost connection all leave the saved
        // session in place.
        QTest::newRow("401 signs out") << ScriptedReply::json(
            401, QByteArray("{\"msg\":\"Invalid Refresh Token: Already Used\"}"))
                                       << qint64(100) << false << cleared;
        QTest::newRow("400 signs out") << ScriptedReply::json(
            400, QByteArray("{\"error_code\":\"refresh_token_not_found\"}"))
                                       << qint64(100) << false << cleared;
        QTest::newRow("500 keeps") << ScriptedReply::text(500, "oops") << qint64(100) << true << kept.arg("http_500");
        QTest::newRow("403 keeps") << ScriptedReply::json(403, QByteArray("{\"msg\":\"banned\"}")) << qint64(100)
                                   << true << kept.arg("validation_failed");
        // The body is a complete token reply, so the status alone makes this a failure: this
        // endpoint accepts 200 only, unlike the OAuth one, where oauthRefresh expects 201 to
        // succeed.
        QTest::newRow("201 is not success")
            << ScriptedReply::json(201, good) << qint64(100) << true << kept.arg("http_201");
        // An access token without a refresh token counts as undecodable. Adopting it would leave
        // the session with no means of refreshing again.
        QTest::newRow("unreadable body keeps") << ScriptedReply::json(200, QByteArray("{\"access_token\":\"a\"}"))
                                               << qint64(100) << true << kept.arg("decoding_failed");
        QTest::newRow("dropped connection keeps")
            << ScriptedReply::drop() << qint64(100) << true << kept.arg("url_error_-1005");
        QTest::newRow("500 with an expired token")
            << ScriptedReply::text(500, "oops") << qint64(-5) << true << kept.arg("http_500");
    }
    void refreshOutcomes()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, keepsSession);
        QFETCH(QString, logLine);

        AuthServiceHarness h;
        const QString old = h.jwt(secondsLeft, "old");
        h.saveSession(old, "r-1");
        h.backend.route("POST", tokenPath, reply);
        AuthService& auth = h.make();
        const LogCapture log;

        const auto got = QCoro::waitFor(auth.currentAccessToken());
        // One refresh reaches the server, a dropped connection included: its refresh
        // token may rotate, so nothing sends it twice.
        QCOMPARE(h.backend.requests("POST", tokenPath).size(), 1);
        // Keeping the session and having a token to hand out are separate things. After a 500 with
        // 100 s left the old token still works and is returned; with -5 s the caller gets nothing,
        // yet the user stays signed in and the refresh timer keeps running.
        const bool usable = keepsSession && secondsLeft > 0;
        QCOMPARE(got, usable ? std::optional<QString>(old) : std::nullopt);
        QCOMPARE(auth.isSignedIn(), keepsSession);
        QCOMPARE(h.keychain.items.contains("auth_session_v2"), keepsSession);
        QCOMPARE(h.timer->isActive(), keepsSession);
        const QStringList lines = log.tagged("auth");
        // Searched for anywhere in the list because the outcome is not the first line: the refresh
        // is announced as near expiry before it is sent.
        QVERIFY2(lines.contains(logLine), qPrintable(lines.join('\n')));
        if (keepsSession && !usable)
            QCOMPARE(lines.last(), QStringLiteral("auth: Access token is expired and could not be refreshed"));
        if (keepsSession)
            QCOMPARE(savedSession(h.keychain).accessToken, old);
        else
            QCOMPARE(auth.user(), std::nullopt);
    }

    void onlyARefreshTokenRestoresTheAccessToken()
    {
        AuthServiceHarness h;
        // Only a bare refresh token is stored, with no session entry and so no access token. The
        // first token request must therefore fetch one before it can answer.
        h.keychain.items = { { "refresh_token", "r-old" } };
        h.backend.route("POST", tokenPath,
            ScriptedReply::json(200,
                AuthServiceHarness::tokenReply(
                    "a-new", "r-new", "{\"id\":\"u-9\",\"email\":\"x@y\",\"user_metadata\":{\"first_name\":\"X\"}}")));
        AuthService& auth = h.make();
        const LogCapture log;
        QCOMPARE(QCoro::waitFor(auth.currentAccessToken()), std::optional<QString>("a-new"));
        QCOMPARE(log.tagged("auth").value(0), QStringLiteral("auth: Restoring access token from saved refresh token"));
        QCOMPARE(auth.user(), (AuthUser { "u-9", "x@y", "X", {}, {}, {}, {} }));
        QCOMPARE(auth.sessionGrant(), SessionGrant::password);
        QCOMPARE(savedSession(h.keychain).refreshToken, QStringLiteral("r-new"));
        // After the refresh the rotated token lives in the session entry, and the separate entry
        // must be gone, or a spent refresh token would stay behind in the keychain.
        QVERIFY(!h.keychain.items.contains("refresh_token"));
        QCOMPARE(h.timer->starts, 2); // at restore, then again after the adopted refresh
    }

    // The browser session's refresh: its own endpoint, a form body with "+" kept intact,
    // no API key, any 2xx accepted.
    void oauthRefresh_data()
    {
        QTest::addColumn<QString>("clientID");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("expectedAccess");
        QTest::addColumn<bool>("keepsSession");
        QTest::addColumn<QString>("logLine");
        const QByteArray good("{\"access_token\":\"a-new\",\"refresh_token\":\"r-new\"}");
        QTest::newRow("201 accepted") << "client+id&x" << ScriptedReply::json(201, good) << true << "a-new" << true
                                      << "auth: OAuth token refreshed";
        QTest::newRow("401 signs out") << "client+id&x"
                                       << ScriptedReply::json(401, QByteArray("{\"error\":\"invalid_grant\"}")) << true
                                       << "" << false
                                       << "auth: OAuth refresh rejected by auth server; clearing session";
        // The new access token is dropped along with the incomplete reply: the service goes on
        // handing out "a-old", so the old pair stays together.
        QTest::newRow("no refresh token in reply")
            << "client+id&x" << ScriptedReply::json(200, QByteArray("{\"access_token\":\"a-new\"}")) << true << "a-old"
            << true << "auth: OAuth refresh failed; keeping saved session: decoding_failed";
        // A client ID made only of spaces counts as missing. The refresh then fails before
        // anything is sent, and the saved session survives.
        QTest::newRow("no client id") << "  " << ScriptedReply::json(200, good) << false << "a-old" << true
                                      << "auth: OAuth refresh failed; keeping saved session: oauth_configuration";
    }
    void oauthRefresh()
    {
        QFETCH(QString, clientID);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, sends);
        QFETCH(QString, expectedAccess);
        QFETCH(bool, keepsSession);
        QFETCH(QString, logLine);

        // The environment belongs to the whole process, so the variable is set before the service
        // exists and removed only once the refresh has logged its outcome, which keeps it from
        // reaching later rows and slots.
        qputenv("QUORVIK_OAUTH_CLIENT_ID", clientID.toUtf8());
        AuthServiceHarness h;
        h.saveSession("a-old", "r+t= x&y", SessionGrant::oauth, AuthUser { "u-1", "a@b", {}, {}, {}, {}, {} });
        h.backend.route("POST", oauthPath, reply);
        AuthService& auth = h.make();
        const LogCapture log;

        h.timer->elapse(); // the periodic refresh: the opaque token never asks for one itself
        QTRY_VERIFY(log.tagged("auth").contains(logLine));
        qunsetenv("QUORVIK_OAUTH_CLIENT_ID");

        // Counts requests on every path, so the row without a client ID also shows that no
        // fallback to the other token endpoint took place.
        QCOMPARE(h.backend.requests().size(), sends ? 1 : 0);
        if (sends) {
            const RecordedRequest r = h.backend.lastRequest("POST", oauthPath);
            QCOMPARE(r.rawQuery, QString());
            QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
            QVERIFY(!r.headers.contains("apikey"));
            QVERIFY(!r.headers.contains("Authorization"));
            // Traced through the encoding, "client+id&x" becomes client%2Bid%26x and "r+t= x&y"
            // becomes r%2Bt%3D%20x%26y. A bare "+" would be read as a space by a form decoder, and
            // a bare "&" would end the value early.
            QCOMPARE(r.body,
                QByteArray("client_id=client%2Bid%26x&grant_type=refresh_token&refresh_token=r%2Bt%3D%20x%26y"));
        }
        QCOMPARE(auth.isSignedIn(), keepsSession);
        // Both possible tokens are opaque, so asking for one here starts no further refresh. After
        // a 401 there is no token, and the empty fallback matches the empty column.
        QCOMPARE(QCoro::waitFor(auth.currentAccessToken()).value_or(QString()), expectedAccess);
        if (keepsSession) {
            QCOMPARE(auth.sessionGrant(), SessionGrant::oauth);
            QCOMPARE(auth.user()->id, QStringLiteral("u-1")); // a token reply brings no user
            QCOMPARE(savedSession(h.keychain).accessToken, expectedAccess);
            // The next period is armed once the refresh has returned, which may be a
            // turn of the event loop after its log line.
            QTRY_VERIFY(h.timer->isActive());
        }
    }

    // Every 3000 s a refresh, whatever the token's expiry; the loop goes on after a
    // failure and stops at sign-out.
    void refreshLoop()
    {
        AuthServiceHarness h;
        // The token is good for a day, so no caller or expiry check could ask for a refresh; the
        // requests counted here come from the timer alone.
        h.saveSession(h.jwt(86400, "old"), "r-1");
        // An enqueued reply is used up by one request, after which the standing route answers. The
        // first period therefore succeeds and the second meets the 503.
        h.backend.enqueue(
            "POST", tokenPath, ScriptedReply::json(200, AuthServiceHarness::tokenReply(h.jwt(86400, "new"), "r-2")));
        h.backend.route("POST", tokenPath, ScriptedReply::text(503, "busy"));
        AuthService& auth = h.make();
        const LogCapture log;
        QCOMPARE(h.timer->starts, 1);
        QCOMPARE(h.timer->interval, std::chrono::milliseconds(3'000'000));

        h.timer->elapse();
        // The adopted session restarts the loop before the refresh has ended; a period
        // elapsing before that end would share the refresh instead of sending its own.
        QTRY_VERIFY(log.tagged("auth").contains(QStringLiteral("auth: Token refreshed")));
        QCOMPARE(h.timer->starts, 2); // restarted by the adopted session
        QCOMPARE(h.backend.requests().size(), 1);

        h.timer->elapse();
        // The third start shows that a failure does not end the loop. It can come only after the
        // failed reply is handled, so waiting for it also makes the request count below final.
        QTRY_COMPARE(h.timer->starts, 3); // re-armed after the failed refresh
        QCOMPARE(h.backend.requests().size(), 2);
        QVERIFY(auth.isSignedIn());

        QCoro::waitFor(auth.signOut());
        QVERIFY(!h.timer->isActive());
    }

    // A reply that comes back after its session has ended is never applied.
    void lateReplyAfterSignOutIsDropped()
    {
        AuthServiceHarness h;
        h.saveSession(h.jwt(100, "old"), "r-1");
        AuthService& auth = h.make();
        // Set after make() because the handler needs the service. It runs when the request has
        // arrived but before the reply leaves, which puts the sign-out exactly in the middle of
        // the refresh.
        h.backend.route("POST", tokenPath, [&](const RecordedRequest&) {
            auth.signOut(); // the user signs out while the refresh is on its way
            return ScriptedReply::json(200, AuthServiceHarness::tokenReply("a-late", "r-late"));
        });
        h.backend.route("POST", "/auth/v1/logout", ScriptedReply::empty(204));

        // The waiting caller gets nothing, not "a-late", although the reply itself is a valid 200.
        QCOMPARE(QCoro::waitFor(auth.currentAccessToken()), std::nullopt);
        // The logout goes out in the background and may meet the connection the late
        // reply came on; whether it reaches the server is not what this test is about.
        QCoro::waitFor(auth.fetchCurrentUser("x")); // one more exchange for the late reply to land in
        QVERIFY(!auth.isSignedIn());
        QCOMPARE(auth.user(), std::nullopt);
        // An empty keychain rules out both faults at once: the old session left behind, or the
        // late one written after the sign-out.
        QVERIFY(h.keychain.items.isEmpty());
        QCOMPARE(QCoro::waitFor(auth.currentAccessToken()), std::nullopt);
    }

    void lateReplyAfterAnotherSignInIsDropped()
    {
        AuthServiceHarness h;
        h.saveSession(h.jwt(100, "old"), "r-1");
        AuthService& auth = h.make();
        const QString other = h.jwt(3600, "other");
        h.backend.route("POST", tokenPath, [&](const RecordedRequest&) {
            auth.adoptOAuthSession({ other, "r-other" }, UserResponse { "u-other", "o@x", {}, {} });
            // Applied to the current session, a 401 would clear it. It answers the refresh token
            // of the session that was replaced, so the new sign-in must survive.
            return ScriptedReply::text(401, "revoked");
        });

        // The caller began waiting under the old session but receives the token of the one that
        // replaced it, not an empty result.
        QCOMPARE(QCoro::waitFor(auth.currentAccessToken()), std::optional<QString>(other));
        QCoro::waitFor(auth.fetchCurrentUser("x"));
        QCOMPARE(auth.user()->id, QStringLiteral("u-other"));
        QCOMPARE(auth.sessionGrant(), SessionGrant::oauth);
        QCOMPARE(savedSession(h.keychain).refreshToken, QStringLiteral("r-other"));
    }

    // Reading the user record: the request, one more send after a lost connection only.
    void fetchCurrentUser()
    {
        AuthServiceHarness h;
        // No session is saved in this test: fetchCurrentUser sends the token it is given as an
        // argument and does not depend on a signed-in user.
        AuthService& auth = h.make();
        const QString user = QStringLiteral("/auth/v1/user");

        // A connection that breaks off mid-answer is a lost connection that Qt does
        // not resend by itself, so each one is one send of ours.
        const auto lost = [] { return ScriptedReply::dropMidBody(200, QByteArray(64, 'x')); };
        h.backend.enqueue("GET", user, lost());
        h.backend.enqueue("GET", user, lost());
        LogCapture log;
        // Both sends are lost, so the retry is used up and the caller sees the connection error.
        // Two requests but one log line show that the retry itself is not retried.
        const auto twice = QCoro::waitFor(auth.fetchCurrentUser("t"));
        QCOMPARE(
            twice.error(), AuthError::network(NetworkError::make(NetworkError::NetworkConnectionLost).description));
        QCOMPARE(h.backend.requests().size(), 2);
        QCOMPARE(log.tagged("auth"), QStringList { "auth: Connection lost before send — retrying once" });

        // Dropped before any answer, where Qt would resend on its own: still two sends.
        h.backend.clearRequests();
        log.reset();
        h.backend.enqueue("GET", user, ScriptedReply::drop());
        h.backend.enqueue("GET", user, ScriptedReply::drop());
        QVERIFY(!QCoro::waitFor(auth.fetchCurrentUser("t")));
        QCOMPARE(h.backend.requests().size(), 2);

        h.backend.clearRequests();
        log.reset();
        h.backend.enqueue("GET", user, lost());
        h.backend.route("GET", user, ScriptedReply::json(200, QByteArray("{\"id\":\"u-1\",\"email\":\"e@x\"}")));
        // The first send breaks off and the second is answered. The header check below looks at
        // the last request, so it proves that the retry carries the bearer token and API key too.
        const auto record = QCoro::waitFor(auth.fetchCurrentUser("tok+1"));
        QVERIFY(record);
        QCOMPARE(authUser(*record), (AuthUser { "u-1", "e@x", {}, {}, {}, {}, {} }));
        QCOMPARE(h.backend.requests().size(), 2);
        const RecordedRequest last = h.backend.lastRequest("GET", user);
        QCOMPARE(last.header("Authorization"), QByteArray("Bearer tok+1"));
        QCOMPARE(last.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(last.rawQuery, QString());
        QCOMPARE(log.tagged("auth"), QStringList { "auth: Connection lost before send — retrying once" });

        // A stalled or refused request is not sent again.
        h.backend.clearRequests();
        log.reset();
        h.backend.route("GET", user, ScriptedReply::empty(204));
        // A 204 is a 2xx status but brings no user record, so it is reported as a server error
        // with an empty message.
        QCOMPARE(QCoro::waitFor(auth.fetchCurrentUser("t")).error(), AuthError::server(204, ""));
        h.backend.route("GET", user, ScriptedReply::json(401, QByteArray("{\"msg\":\"bad jwt\"}")));
        QCOMPARE(QCoro::waitFor(auth.fetchCurrentUser("t")).error(), AuthError::validationFailed("bad jwt"));
        QCOMPARE(h.backend.requests().size(), 2);
        QCOMPARE(log.tagged("auth"), QStringList());
    }

    void decodingOAuthReplies()
    {
        // One answer is decoded both ways. With false the error is a plain AuthError; with true it
        // is wrapped in a RefreshHTTPFailure that also keeps the status, 400 here. In both, the
        // message comes from error_description and not from the error code "invalid_grant".
        const HttpAnswer bad { 400, {}, "{\"error\":\"invalid_grant\",\"error_description\":\"Bad code\"}", {} };
        const auto exchange = AuthService::decodeOAuthTokenResponse(bad, false);
        QCOMPARE(std::get<AuthError>(exchange.error()), AuthError::validationFailed("Bad code"));
        const auto refresh = AuthService::decodeOAuthTokenResponse(bad, true);
        QCOMPARE(std::get<RefreshHTTPFailure>(refresh.error()),
            (RefreshHTTPFailure { 400, AuthError::validationFailed("Bad code") }));
        const HttpAnswer noRefresh { 200, {}, "{\"access_token\":\"a\"}", {} };
        QCOMPARE(std::get<AuthError>(AuthService::decodeOAuthTokenResponse(noRefresh, false).error()).kind,
            AuthError::Kind::decoding);
    }
};

// The class is declared in a .cpp file, so the moc output included at the end supplies its
// meta-object; without that include the test would not link.
QUORVIK_TEST_GUILESS_MAIN(tst_AuthTokens)

} // namespace AuthTokensTests

#include "tst_AuthTokens.moc"

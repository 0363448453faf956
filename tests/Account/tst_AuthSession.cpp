// The saved session: restore, migration from the older items, save, clear, sign-out.
#include "support/AuthServiceHarness.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace AuthSessionTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The single item that replaces the separate older ones such as access_token and refresh_token.
const QString v2 = QStringLiteral("auth_session_v2");
// The user as the older "user" item holds it. It decodes to the same value as ann below, so
// restore() can use one comparison for both sources.
const QString userJson = QStringLiteral("{\"id\":\"u-1\",\"email\":\"a@b.c\",\"firstName\":\"Ann\"}");
const AuthUser ann { "u-1", "a@b.c", "Ann", std::nullopt, std::nullopt, std::nullopt, std::nullopt };

// Builds the text of a saved item. The grant is a plain string and not the enum, so a row can also
// store a name the service does not know, such as "OAuth".
QString storedJson(const QString& access, const QString& refresh, const QString& grant, bool withUser = true)
{
    return QString::fromUtf8(
        StoredSession { access, refresh, grant, withUser ? std::optional(ann) : std::nullopt }.encoded());
}

using Harness = AuthServiceHarness;

} // namespace

class tst_AuthSession : public QObject {
    Q_OBJECT
private slots:
    void restore_data()
    {
        QTest::addColumn<QVariantMap>("items");
        // Maps an item's key to the status its read fails with; keys that are not listed read
        // normally.
        QTest::addColumn<QVariantMap>("readFailures");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("accessToken"); // what currentAccessToken() gives; empty for none
        QTest::addColumn<bool>("oauthGrant");
        QTest::addColumn<bool>("hasUser");
        QTest::addColumn<QString>("issue"); // "", "denied" or "unavailable:<status>"
        // The keys left once the service has started. They show whether a migration took place and
        // that a failed read deletes nothing.
        QTest::addColumn<QStringList>("itemsAfter");
        QTest::addColumn<bool>("readLegacy");

        const QStringList legacy = AuthService::legacyItems();
        // All four older items, which is what a full migration needs to keep the grant and the
        // user.
        const QVariantMap fullLegacy { { "access_token", "a-old" }, { "refresh_token", "r-old" },
            { "session_grant", "oauth" }, { "user", userJson } };

        QTest::newRow("empty keychain") << QVariantMap {} << QVariantMap {} << false << "" << false << false << ""
                                        << QStringList {} << true;
        // A usable new item ends the search: the stale older token is neither read nor cleaned up.
        QTest::newRow("complete item") << QVariantMap { { v2, storedJson("a1", "r1", "oauth") },
            { "access_token", "stale" } }
                                       << QVariantMap {} << true << "a1" << true << true << ""
                                       << QStringList { v2, "access_token" } << false;
        // An unknown grant does not cost the user the session. It counts as password, and the item
        // is not rewritten.
        QTest::newRow("unknown grant reads as password")
            << QVariantMap { { v2, storedJson("a1", "r1", "OAuth") } } << QVariantMap {} << true << "a1" << false
            << true << "" << QStringList { v2 } << false;
        // Without a refresh token the new item does not count as a session, so the older items are
        // tried. The item itself stays in the keychain.
        QTest::newRow("empty refresh token ignores the item")
            << QVariantMap { { v2, storedJson("a1", "", "password") } } << QVariantMap {} << false << "" << false
            << false << "" << QStringList { v2 } << true;
        // The item can be read but not decoded, so the older tokens are used and the migration
        // then writes over the broken text. That is why only the new key is left.
        QTest::newRow("unreadable item falls back to legacy")
            << QVariantMap { { v2, "not json" }, { "access_token", "a-old" }, { "refresh_token", "r-old" } }
            << QVariantMap {} << true << "a-old" << false << false << "" << QStringList { v2 } << true;
        QTest::newRow("complete legacy migrates")
            << fullLegacy << QVariantMap {} << true << "a-old" << true << true << "" << QStringList { v2 } << true;
        // Enough to be signed in, but not to migrate: the new item needs a refresh token too, so
        // the older item stays where it is.
        QTest::newRow("only access_token") << QVariantMap { { "access_token", "a-old" } } << QVariantMap {} << true
                                           << "a-old" << false << false << "" << QStringList { "access_token" } << true;
        // A user alone is restored for display but is no session, so no timer starts and there is
        // no token.
        QTest::newRow("only user") << QVariantMap { { "user", userJson } } << QVariantMap {} << false << "" << false
                                   << true << "" << QStringList { "user" } << true;
        // This user has no email and cannot be decoded. The tokens still migrate without it, and
        // the older user item is removed with the rest.
        QTest::newRow("unreadable legacy user is left out")
            << QVariantMap { { "access_token", "a-old" }, { "refresh_token", "r-old" }, { "user", "{\"id\":\"u\"}" } }
            << QVariantMap {} << true << "a-old" << false << false << "" << QStringList { v2 } << true;
        // One refused read gives up the whole restore, although the access token could be read.
        // Migrating the part that was read would delete items that are still good, so all four
        // stay.
        QTest::newRow("legacy read refused")
            << fullLegacy << QVariantMap { { "refresh_token", KeychainStatus::userCanceled } } << false << "" << false
            << false << "denied" << legacy << true;
        // A failed read is not the same as a missing item: the older items are not tried, since
        // the real session may still be in the item that cannot be read now. The status is kept in
        // the issue, here -25308.
        QTest::newRow("item read fails") << QVariantMap { { v2, storedJson("a1", "r1", "oauth") } }
                                         << QVariantMap { { v2, KeychainStatus::interactionNotAllowed } } << false << ""
                                         << false << false << "unavailable:-25308" << QStringList { v2 } << false;
        // A failed authentication is reported as denied, the same as a prompt the user cancels.
        QTest::newRow("item read denied") << QVariantMap {} << QVariantMap { { v2, KeychainStatus::authFailed } }
                                          << false << "" << false << false << "denied" << QStringList {} << false;
    }
    void restore()
    {
        QFETCH(QVariantMap, items);
        QFETCH(QVariantMap, readFailures);
        QFETCH(bool, signedIn);
        QFETCH(QString, accessToken);
        QFETCH(bool, oauthGrant);
        QFETCH(bool, hasUser);
        QFETCH(QString, issue);
        QFETCH(QStringList, itemsAfter);
        QFETCH(bool, readLegacy);

        Harness h;
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            h.keychain.items.insert(it.key(), it.value().toString());
        for (auto it = readFailures.cbegin(); it != readFailures.cend(); ++it)
            h.keychain.readFailures.insert(it.key(), it.value().toInt());
        // Must exist before make(), because the service reads the keychain and logs the problem
        // while it is being built.
        const LogCapture log;
        AuthService& auth = h.make();

        QCOMPARE(auth.isSignedIn(), signedIn);
        // Compared as a flag, since rows without oauth may have a password grant or no session at
        // all.
        QCOMPARE(auth.sessionGrant() == SessionGrant::oauth, oauthGrant);
        QCOMPARE(auth.user().has_value(), hasUser);
        if (hasUser)
            QCOMPARE(*auth.user(), ann);
        QString gotIssue;
        // The issue is turned into text so that a row can state its kind and status in one column;
        // no issue leaves the text empty.
        if (const auto& i = auth.savedSessionIssue())
            gotIssue = i->kind == SavedSessionIssue::Kind::accessDenied
                ? QStringLiteral("denied")
                : QStringLiteral("unavailable:%1").arg(i->status);
        QCOMPARE(gotIssue, issue);
        QStringList keys = h.keychain.items.keys();
        // Both lists are sorted because only the set of keys counts, not their order.
        keys.sort();
        itemsAfter.sort();
        QCOMPARE(keys, itemsAfter);
        // access_token stands for the older items as a group: if it was not read, the search ended
        // at the new item.
        QCOMPARE(h.keychain.calls.contains(QStringLiteral("read:access_token")), readLegacy);
        QCOMPARE(h.timer->starts, signedIn ? 1 : 0);
        // 3,000,000 ms are 50 minutes. The timer has to run after every restore that gives a
        // session and must not start without one.
        if (signedIn)
            QCOMPARE(h.timer->interval, std::chrono::milliseconds(3'000'000));
        if (!issue.isEmpty()) {
            // The rows that expect an issue have exactly one failing key, so the first is the one
            // the log line must name.
            const QString key = h.keychain.readFailures.keys().constFirst();
            QVERIFY(log.tagged("auth").contains(QStringLiteral(
                "auth: Saved login unreadable at %1 (OSStatus=%2); staying signed out, Keychain untouched")
                                                    .arg(key)
                                                    .arg(h.keychain.readFailures.value(key))));
        }
        // No token is turned into "", which is how the rows write it. Tokens such as "a1" are
        // handed out as they are, and the next check shows that no request was made to renew them.
        QCOMPARE(QCoro::waitFor(auth.currentAccessToken()).value_or(QString()), accessToken);
        QCOMPARE(h.backend.requests().size(), 0);
    }

    // Built to restore when asked, the service reads the keychain once, at the first of
    // restoreSavedSession() and a question about the session; a token request made
    // before waits for that read instead of making it.
    void restoreWhenAsked_data()
    {
        QTest::addColumn<bool>("askedFirst"); // isSignedIn() before restoreSavedSession()
        QTest::newRow("restored first") << false;
        QTest::newRow("asked first") << true;
    }
    void restoreWhenAsked()
    {
        QFETCH(bool, askedFirst);
        Harness h;
        // Good for an hour, so the waiting token request can be answered from the keychain without
        // a call to the server.
        const QString access = h.jwt(3600);
        h.keychain.items.insert(v2, storedJson(access, QStringLiteral("r1"), QStringLiteral("password")));
        AuthService& auth = h.make(nullptr, AuthService::SessionRestore::whenAsked);
        // Spies attached after make() miss nothing in this mode, because building the service does
        // not read the session yet.
        QSignalSpy restored(&auth, &AuthService::savedSessionRestored);
        QSignalSpy userChanged(&auth, &AuthService::userChanged);
        QVERIFY(h.keychain.calls.isEmpty());
        QVERIFY(!auth.isSessionRestored());

        // The task starts to run at once and stops where it needs the session. It is kept in a
        // variable so that it can be finished after the restore.
        QCoro::Task<std::optional<QString>> token = auth.currentAccessToken();
        QVERIFY(!token.isReady());
        QVERIFY(h.keychain.calls.isEmpty());

        if (askedFirst) {
            // The question itself triggers the read and is answered in the same call, so the
            // signal has been sent by the time it returns.
            QVERIFY(auth.isSignedIn());
            QCOMPARE(restored.count(), 1);
        }
        auth.restoreSavedSession();
        // Still one signal in both rows: if the question has already restored the session, the
        // explicit call does nothing more.
        QCOMPARE(restored.count(), 1);
        QCOMPARE(userChanged.count(), 1);
        QVERIFY(auth.isSessionRestored());
        // One read in total shows that the waiting token request did not make one of its own
        // either.
        QCOMPARE(h.keychain.calls, QStringList { QStringLiteral("read:") + v2 });
        QCOMPARE(*auth.user(), ann);
        QCOMPARE(h.timer->starts, 1);
        // The request made before the restore now ends with the token that was read.
        QCOMPARE(QCoro::waitFor(token), std::optional(access));
        QCOMPARE(h.backend.requests().size(), 0);
    }

    void migrationWritesOneItemThenDeletesTheOlderOnes()
    {
        Harness h;
        h.keychain.items = { { "access_token", "a-old" }, { "refresh_token", "r-old" }, { "session_grant", "oauth" },
            { "user", userJson } };
        h.make();
        QCOMPARE(StoredSession::decode(h.keychain.items.value(v2).toUtf8()).value(),
            (StoredSession { "a-old", "r-old", "oauth", ann }));
        // The first five calls are the reads, of the new item and the four older ones. The write
        // must come before the removals: if it fails or the program stops there, the older items
        // still hold the session.
        QCOMPARE(h.keychain.calls.mid(5),
            (QStringList { "set:auth_session_v2", "remove:access_token", "remove:refresh_token", "remove:session_grant",
                "remove:user" }));

        // Without a user the item has exactly the three session keys.
        Harness bare;
        bare.keychain.items = { { "access_token", "a-old" }, { "refresh_token", "r-old" } };
        bare.make();
        // The missing user must not appear as a key, and the grant is written although there was
        // no older item for it.
        QCOMPARE(QJsonDocument::fromJson(bare.keychain.items.value(v2).toUtf8()).object().keys(),
            (QStringList { "accessToken", "refreshToken", "sessionGrant" }));
    }

    void failedWriteKeepsTheSessionInMemoryAndTheOlderItems()
    {
        Harness h;
        h.keychain.items = { { "access_token", "a-old" }, { "refresh_token", "r-old" } };
        // Makes only the write of the new item fail; reads still work, so the restore itself
        // succeeds.
        h.keychain.failingWrites = { v2 };
        AuthService& auth = h.make();
        QVERIFY(auth.isSignedIn());
        QCOMPARE(QCoro::waitFor(auth.currentAccessToken()), std::optional<QString>("a-old"));
        // Both older items are still there and the new one is not, so the next start can try the
        // migration again.
        QCOMPARE(h.keychain.items.keys().size(), 2);
    }

    void retryAfterAProblem()
    {
        Harness h;
        h.keychain.items = { { v2, storedJson("a1", "r1", "password") } };
        h.keychain.readFailures = { { v2, KeychainStatus::userCanceled } };
        AuthService& auth = h.make();
        QCOMPARE(auth.savedSessionIssue(), SavedSessionIssue::accessDenied());
        // No session was loaded, so there is nothing to keep fresh.
        QCOMPARE(h.timer->starts, 0);

        // Stands for a user who now allows the access. The failed read left the item in place, so
        // the retry finds the complete session.
        h.keychain.readFailures.clear();
        auth.retryLoadingSavedSession();
        QVERIFY(auth.isSignedIn());
        QCOMPARE(auth.savedSessionIssue(), std::nullopt);
        // The retry has to do all that a normal start does, the timer included, and it clears the
        // earlier issue.
        QCOMPARE(h.timer->starts, 1);

        // Signed in: nothing is read again.
        h.keychain.calls.clear();
        auth.retryLoadingSavedSession();
        QCOMPARE(h.keychain.calls, QStringList());
    }

    // Sign-out forgets the session at once, whatever the server does, and tells the
    // server afterwards with the token it held.
    void signOutClearsFirstThenTellsTheServer()
    {
        Harness h;
        // The server takes the request and never answers. If signOut() waited for the reply, the
        // waitFor below would not come back.
        h.backend.route("POST", "/auth/v1/logout", ScriptedReply::stall());
        // An older user item lies beside the new one, to show that sign-out removes both forms;
        // otherwise old data could return at the next start.
        h.keychain.items = { { v2, storedJson("a.b.c", "r1", "password") }, { "user", userJson } };
        AuthService& auth = h.make();
        const LogCapture log;

        QCoro::waitFor(auth.signOut());
        QVERIFY(!auth.isSignedIn());
        QCOMPARE(auth.user(), std::nullopt);
        QVERIFY(h.keychain.items.isEmpty());
        // A timer left running would go on trying to renew a session that is gone.
        QVERIFY(!h.timer->isActive());
        QVERIFY(log.tagged("auth").contains("auth: Signed out"));

        // The request goes out after signOut() has finished, so the test has to wait for it to
        // arrive before looking at it.
        QVERIFY(h.backend.waitForRequests(1));
        const RecordedRequest logout = h.backend.lastRequest("POST", "/auth/v1/logout");
        QCOMPARE(logout.rawQuery, QStringLiteral("scope=local"));
        QCOMPARE(logout.header("apikey"), QByteArray("anon-key"));
        // By now the service holds no token, so the one sent must have been set aside before the
        // session was cleared.
        QCOMPARE(logout.header("Authorization"), QByteArray("Bearer a.b.c"));
        QCOMPARE(logout.body, QByteArray());

        QCOMPARE(QCoro::waitFor(auth.currentAccessToken()), std::nullopt);
        // Asking for a token after sign-out gives none and sends nothing: the logout is still the
        // only request.
        QCOMPARE(h.backend.requests().size(), 1);
    }

    void signOutWithOnlyARefreshToken()
    {
        Harness h;
        // A refresh token alone counts as signed in, since a new access token can be had with it.
        // But there is no access token to sign the logout request with, so the server is not told.
        h.keychain.items = { { "refresh_token", "r-old" } };
        AuthService& auth = h.make();
        QVERIFY(auth.isSignedIn());
        const LogCapture log;
        QCoro::waitFor(auth.signOut());
        QVERIFY(!auth.isSignedIn());
        QVERIFY(h.keychain.items.isEmpty());
        // The sign-out logs its usual line and nothing about the server call it leaves out.
        QCOMPARE(log.tagged("auth"), QStringList { "auth: Signed out" });
        // A later request is the first the server sees.
        QCoro::waitFor(auth.fetchCurrentUser(QStringLiteral("t")));
        // A logout sent late would have been counted here or come first. fetchCurrentUser() is
        // given its token by the caller, so it works without a session.
        QCOMPARE(h.backend.requests().size(), 1);
        QCOMPARE(h.backend.requests().constFirst().path, QStringLiteral("/auth/v1/user"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AuthSession)

} // namespace AuthSessionTests

#include "tst_AuthSession.moc"

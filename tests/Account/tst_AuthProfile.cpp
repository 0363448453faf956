// The signed-in user's profile and avatar, against the test backend (auth API and storage).
#include "support/AuthServiceHarness.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace AuthProfileTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The profile is read from this path with GET and changed on it with PUT, so a route or a recorded
// request is picked by method and path together.
const QString userPath = QStringLiteral("/auth/v1/user");
// Key of the keychain item that holds the whole session as one JSON text, user included.
const QString v2 = QStringLiteral("auth_session_v2");
// The avatar preset is absent here, not empty. The tests depend on that difference: a refresh may
// bring "" while an upload leaves the preset absent.
const AuthUser ann { "u-1", "ann@example.test", "Ann", "Lee", "https://cdn.test/old.jpg", std::nullopt, "member" };

// Signed in as Ann with a token good for an hour; the storage is the test backend's.
struct Profile {
    AuthServiceHarness h;
    // Kept so that a request's Authorization header can be compared with the very token the
    // session was saved with.
    QString access;

    // The order matters: the session has to be in the keychain before make(), because the service
    // restores it from there when it is built. Saved any later, the service would start signed out
    // and the tests would see notSignedIn.
    Profile()
    {
        h.backend.installAsBackend();
        access = h.jwt(3600, QStringLiteral("ann"));
        h.saveSession(access, QStringLiteral("r-1"), SessionGrant::oauth, ann);
        h.make();
    }
    AuthService& auth() { return *h.service; }
    // Decodes the item afresh on each call, so it shows what a restart would find and not what the
    // service holds in memory. The result is nullopt for a missing or undecodable item as well as
    // for a session without a user.
    std::optional<AuthUser> savedUser() const
    {
        const auto stored = StoredSession::decode(h.keychain.items.value(v2).toUtf8());
        return stored ? stored->user : std::nullopt;
    }
    // A failing QCOMPARE returns from this helper only. The test is still marked as failed, but
    // the caller goes on with its next line.
    void checkAuthHeaders(const RecordedRequest& request) const
    {
        QCOMPARE(request.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(request.header("Authorization"), "Bearer " + access.toUtf8());
    }
    // The other account a sign-in in the middle of a request switches to.
    void switchAccount()
    {
        // Both metadata parts are left out, so the account taken over has an id and an email and
        // nothing else. Any name, picture or role found on it later must have leaked from Ann's
        // record.
        auth().adoptOAuthSession({ h.jwt(3600, QStringLiteral("bob")), QStringLiteral("r-bob") },
            UserResponse { QStringLiteral("u-2"), QStringLiteral("bob@example.test"), std::nullopt, std::nullopt });
    }
};

// Same id and email as Ann, but the first name, picture, preset and role differ, so a reply that
// is applied can be told from one that is dropped. The preset is present and empty.
const QByteArray record = "{\"id\":\"u-1\",\"email\":\"ann@example.test\",\"user_metadata\":{\"first_name\":\"Annie\","
                          "\"last_name\":\"Lee\",\"avatar_preset\":\"\",\"avatar_url\":\"https://cdn.test/new.jpg\"},"
                          "\"app_metadata\":{\"role\":\"admin\"}}";

// What happens to the session while a request is still waiting for its reply.
enum class Interruption { signOut, switchAccount };

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test builds its own harness, so no session or route carries over to
// the next.
class tst_AuthProfile : public QObject {
    Q_OBJECT
private slots:
    void refreshRepublishesTheUser()
    {
        Profile p;
        p.h.backend.route("GET", userPath, ScriptedReply::json(200, record));
        QCoro::waitFor(p.auth().refreshCurrentUser());
        p.checkAuthHeaders(p.h.backend.lastRequest("GET", userPath));
        // The empty preset from the reply stays "" and does not become nullopt, and the role comes
        // from app_metadata, not from user_metadata.
        const AuthUser expected { "u-1", "ann@example.test", "Annie", "Lee", "https://cdn.test/new.jpg", "", "admin" };
        QCOMPARE(p.auth().user(), expected);
        // The refreshed user must reach the keychain too, or the next restore would bring back the
        // old name and role.
        QCOMPARE(p.savedUser(), expected);
    }

    // A refused read changes nothing, ends nothing, and is logged once.
    void aFailedRefreshKeepsEverything()
    {
        Profile p;
        p.h.backend.route("GET", userPath, ScriptedReply::json(401, QByteArray("{\"msg\":\"bad jwt\"}")));
        // A copy of the whole keychain, so that a changed, added or removed item of any name is
        // noticed and not just a change to the session item.
        const auto before = p.h.keychain.items;
        LogCapture log(QStringLiteral("auth"));
        QCoro::waitFor(p.auth().refreshCurrentUser());
        QCOMPARE(p.auth().user(), ann);
        QVERIFY(p.auth().isSignedIn());
        QCOMPARE(p.h.keychain.items, before);
        QCOMPARE(log.lines(LogSeverity::error).size(), 1);
        // Only the start of the line is fixed; what follows depends on the error.
        QVERIFY(log.lines(LogSeverity::error).first().startsWith(QStringLiteral("Current-user refresh failed: ")));
    }

    // With an empty keychain there is no token to send, so the refresh has to end by itself
    // without a request and without making up a user.
    void noRefreshWhenSignedOut()
    {
        AuthServiceHarness h;
        h.make();
        QCoro::waitFor(h.service->refreshCurrentUser());
        QVERIFY(h.backend.requests().isEmpty());
        QVERIFY(!h.service->user());
    }

    // A reply that arrives after a sign-out or another sign-in is dropped: it neither
    // brings the old user back nor lands in the other account's saved session.
    void lateRepliesAreDropped_data()
    {
        QTest::addColumn<Interruption>("interruption");
        QTest::addColumn<QString>("operation");
        // Three operations with two interruptions each give six rows, for example "preset, another
        // account".
        for (const QString& op : { QStringLiteral("refresh"), QStringLiteral("profile"), QStringLiteral("preset") }) {
            QTest::addRow("%s, signed out", qPrintable(op)) << Interruption::signOut << op;
            QTest::addRow("%s, another account", qPrintable(op)) << Interruption::switchAccount << op;
        }
    }
    void lateRepliesAreDropped()
    {
        QFETCH(Interruption, interruption);
        QFETCH(QString, operation);
        Profile p;
        // Only the refresh reads; both profile changes write. The route must match the method, or
        // the handler with the interruption in it would not run.
        const QByteArray method = operation == u"refresh" ? "GET" : "PUT";
        // The handler runs once the request has arrived and before its reply goes out, which puts
        // the interruption exactly between the two. It captures by reference, so the profile and
        // the row's values must outlive the request; the waitFor calls below see to that.
        p.h.backend.route(method, userPath, [&](const RecordedRequest&) {
            if (interruption == Interruption::signOut)
                QCoro::waitFor(p.auth().signOut());
            else
                p.switchAccount();
            return ScriptedReply::json(200, record);
        });
        if (operation == u"refresh") {
            QCoro::waitFor(p.auth().refreshCurrentUser());
        } else if (operation == u"profile") {
            // The change still reports success, since the server accepted it for the account that
            // asked. Only its effect on the local session is dropped.
            QVERIFY(QCoro::waitFor(p.auth().updateProfile(QStringLiteral("Annie"), QStringLiteral("Lee"))));
        } else {
            QVERIFY(QCoro::waitFor(p.auth().updateAvatarPreset(QStringLiteral("fox"))));
        }
        if (interruption == Interruption::signOut) {
            QVERIFY(!p.auth().user());
            // Writing the late record back would create this item again and so sign the old user
            // in at the next start.
            QVERIFY(!p.h.keychain.items.contains(v2));
        } else {
            // Exactly the account from switchAccount(). Had the late record been merged in,
            // "Annie", the picture or the admin role would show up here.
            const AuthUser bob { "u-2", "bob@example.test", {}, {}, {}, {}, {} };
            QCOMPARE(p.auth().user(), bob);
            QCOMPARE(p.savedUser(), bob);
        }
    }

    void updatingTheName()
    {
        Profile p;
        // The reply has no email, picture or role. Those fields are expected to keep Ann's values
        // below, so a reply to a write is merged into the user and does not replace it.
        p.h.backend.route("PUT", userPath,
            ScriptedReply::json(
                200, QByteArray("{\"id\":\"u-1\",\"user_metadata\":{\"first_name\":\"Grace\",\"last_name\":\"\"}}")));
        LogCapture log(QStringLiteral("auth"));
        const auto result = QCoro::waitFor(p.auth().updateProfile(QStringLiteral("Grace"), QString()));
        QVERIFY(result);
        const RecordedRequest put = p.h.backend.lastRequest("PUT", userPath);
        p.checkAuthHeaders(put);
        QCOMPARE(put.header("Content-Type"), QByteArray("application/json"));
        // An empty last name is sent as "" and not left out, which is how a name gets cleared on
        // the server.
        QCOMPARE(put.body, QByteArray("{\"data\":{\"first_name\":\"Grace\",\"last_name\":\"\"}}"));
        AuthUser expected = ann;
        expected.firstName = QStringLiteral("Grace");
        // The optional holds a value here, an empty one. Qt treats a null and an empty QString as
        // equal, so this matches the "" from the reply but would not match nullopt.
        expected.lastName = QString();
        QCOMPARE(p.auth().user(), expected);
        QCOMPARE(p.savedUser(), expected);
        // The full list is compared, so a second line in this category would fail the test as
        // well.
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Profile updated") });
    }

    void choosingAPreset()
    {
        Profile p;
        p.h.backend.route("PUT", userPath,
            ScriptedReply::json(200, QByteArray("{\"id\":\"u-1\",\"user_metadata\":{\"avatar_preset\":\"fox\"}}")));
        QVERIFY(QCoro::waitFor(p.auth().updateAvatarPreset(QStringLiteral("fox"))));
        // Only the preset is sent. Names and picture are not repeated, so the write cannot
        // overwrite them with older values.
        QCOMPARE(p.h.backend.lastRequest("PUT", userPath).body, QByteArray("{\"data\":{\"avatar_preset\":\"fox\"}}"));
        AuthUser expected = ann;
        expected.avatarPreset = QStringLiteral("fox");
        QCOMPARE(p.auth().user(), expected); // the picture's address stays
        QCOMPARE(p.savedUser(), expected);
    }

    // Each row is one way a PUT can fail after it was sent: a refusal, an unexpected success
    // status, a lost connection and a body of the wrong shape.
    void metadataWriteFailures_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<AuthError>("error");
        // These bytes are not valid UTF-8, so the error carries the status with an empty text.
        QTest::newRow("422 with a non-UTF-8 body")
            << ScriptedReply::text(422, QByteArray("\xff\xfe")) << AuthError::server(422, QString());
        // The body is a valid user record, so the status alone causes the failure: this write
        // accepts 200 and not 201, although the picture upload does take 201.
        QTest::newRow("201 is not accepted here")
            << ScriptedReply::json(201, record) << AuthError::server(201, QString::fromUtf8(record));
        QTest::newRow("no answer") << ScriptedReply::drop() << AuthError::network(QString());
        // Valid JSON without the required id. The status is fine, so this fails only when the body
        // is decoded.
        QTest::newRow("not a user record")
            << ScriptedReply::json(200, QByteArray("{\"user\":1}")) << AuthError::decoding(QString());
    }
    void metadataWriteFailures()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(AuthError, error);
        Profile p;
        p.h.backend.route("PUT", userPath, reply);
        const auto before = p.h.keychain.items;
        const auto result = QCoro::waitFor(p.auth().updateProfile(QStringLiteral("X"), QStringLiteral("Y")));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, error.kind);
        // Status and text are fixed by the reply only for server errors. The texts in the network
        // and decoding rows are mere placeholders, so for those the kind is all that is compared.
        if (error.kind == AuthError::Kind::server) {
            QCOMPARE(result.error().status, error.status);
            QCOMPARE(result.error().message, error.message);
        }
        QCOMPARE(p.auth().user(), ann);
        QCOMPARE(p.h.keychain.items, before);
    }

    // All three changes check for a session before they send anything, so the error comes back and
    // the backend sees no request.
    void changesNeedASession()
    {
        AuthServiceHarness h;
        h.make();
        QCOMPARE(
            QCoro::waitFor(h.service->updateProfile("a", "b")).error(), AuthError::of(AuthError::Kind::notSignedIn));
        QCOMPARE(
            QCoro::waitFor(h.service->updateAvatarPreset("fox")).error(), AuthError::of(AuthError::Kind::notSignedIn));
        QCOMPARE(QCoro::waitFor(h.service->uploadAvatar("jpeg", "image/jpeg")).error(),
            AuthError::of(AuthError::Kind::notSignedIn));
        QVERIFY(h.backend.requests().isEmpty());
    }

    // The picture goes to "<user>/avatar.jpg" whatever its type; the profile then records
    // its public address, with a "v" of the upload's time.
    void uploadingAPicture()
    {
        Profile p;
        const QString objectPath = QStringLiteral("/storage/v1/object/avatars/u-1/avatar.jpg");
        p.h.backend.route(
            "PUT", objectPath, ScriptedReply::json(201, QByteArray("{\"Key\":\"avatars/u-1/avatar.jpg\"}")));
        // The "v" value is the harness clock in milliseconds, not the real time, so the address
        // can be worked out before the upload runs.
        const QString address = p.h.backend.baseURL().toString()
            + QStringLiteral("/storage/v1/object/public/avatars/u-1/avatar.jpg?v=")
            + QString::number(p.h.now.toMSecsSinceEpoch());
        p.h.backend.route("PUT", userPath,
            ScriptedReply::json(200,
                "{\"id\":\"u-1\",\"user_metadata\":{\"avatar_url\":\"" + address.toUtf8()
                    + "\",\"avatar_preset\":\"\"}}"));
        // The length is given because the data holds a zero byte. Without it the array would end
        // after the first 8 bytes and the test would miss an upload that is cut off at a zero.
        const QByteArray picture("\x89PNG\r\n\x1a\n\x00\x01", 10);
        LogCapture log(QStringLiteral("auth"));

        const auto result = QCoro::waitFor(p.auth().uploadAvatar(picture, QStringLiteral("image/png")));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().description()));
        QCOMPARE(*result, address);

        const RecordedRequest upload = p.h.backend.lastRequest("PUT", objectPath);
        p.checkAuthHeaders(upload);
        QCOMPARE(upload.header("Content-Type"), QByteArray("image/png"));
        // Uploads of one user share an object path, so a later picture has to be allowed to
        // replace the one already there.
        QCOMPARE(upload.header("x-upsert"), QByteArray("true"));
        QCOMPARE(upload.body, picture);
        // One write sets the address and empties the preset together, so the profile is not left
        // with both a chosen preset and a new picture.
        QCOMPARE(p.h.backend.lastRequest("PUT", userPath).body,
            "{\"data\":{\"avatar_preset\":\"\",\"avatar_url\":\"" + address.toUtf8() + "\"}}");
        AuthUser expected = ann;
        expected.avatarURL = address;
        // The reply says "" for the preset, yet after an upload the user holds none at all, unlike
        // after a refresh, where "" is kept.
        expected.avatarPreset = std::nullopt;
        QCOMPARE(p.auth().user(), expected);
        QCOMPARE(p.savedUser(), expected);
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Avatar uploaded") });

        // A later upload has another address.
        p.h.now = p.h.now.addMSecs(1);
        // One millisecond is enough to change the "v" part. The profile route still answers with
        // the first address, so the address returned here must come from the upload itself and not
        // from the reply.
        const auto again = QCoro::waitFor(p.auth().uploadAvatar(picture, QStringLiteral("image/jpeg")));
        QVERIFY(again);
        QVERIFY(*again != address);
        QCOMPARE(p.h.backend.requests("PUT", objectPath).size(), 2);
    }

    // The user's id is one path segment, whatever it holds.
    void theIdIsOneSegment()
    {
        AuthServiceHarness h;
        h.backend.installAsBackend();
        AuthUser odd = ann;
        // Holds the characters that would split or end a path: "/" must become %2F, "?" %3F and
        // "#" %23. Dots need no escape, and without a bare slash after them they do not climb to a
        // parent folder.
        odd.id = QStringLiteral("../a/b?c#d");
        h.saveSession(h.jwt(3600), QStringLiteral("r-1"), SessionGrant::oauth, odd);
        h.make();
        const auto result = QCoro::waitFor(h.service->uploadAvatar("jpeg", "image/jpeg"));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, AuthError::Kind::uploadFailed); // unscripted: 404
        QCOMPARE(result.error().status, 404);
        // The failed upload is the only request; no profile write follows it.
        QCOMPARE(h.backend.requests().size(), 1);
        QCOMPARE(h.backend.requests().first().path,
            QStringLiteral("/storage/v1/object/avatars/..%2Fa%2Fb%3Fc%23d/avatar.jpg"));
        // A bare "?" would have turned the "c" after it into a query.
        QVERIFY(h.backend.requests().first().rawQuery.isEmpty());
    }

    void aRefusedUploadRecordsNothing()
    {
        Profile p;
        p.h.backend.route("PUT", QStringLiteral("/storage/v1/object/avatars/u-1/avatar.jpg"),
            ScriptedReply::text(413, QByteArray("too large")));
        const auto result = QCoro::waitFor(p.auth().uploadAvatar("jpeg", "image/jpeg"));
        QVERIFY(!result);
        // An upload has its own error kind, which carries the storage's status and text, so it can
        // be told from a refused profile write.
        QCOMPARE(result.error(), AuthError::uploadFailed(413, QStringLiteral("too large")));
        QVERIFY(p.h.backend.requests("PUT", userPath).isEmpty());
        QCOMPARE(p.auth().user(), ann);
    }

    // The account changed while the picture was going up: the other account's profile
    // is not given this picture.
    void anUploadAcrossAnAccountSwitchRecordsNothing()
    {
        Profile p;
        p.h.backend.route(
            "PUT", QStringLiteral("/storage/v1/object/avatars/u-1/avatar.jpg"), [&](const RecordedRequest&) {
                // The upload itself succeeds, but by then another account is signed in. The
                // service has to notice this between the upload and the profile write, and it
                // reports notSignedIn in spite of the 200.
                p.switchAccount();
                return ScriptedReply::json(200, QByteArray("{}"));
            });
        const auto result = QCoro::waitFor(p.auth().uploadAvatar("jpeg", "image/jpeg"));
        QVERIFY(!result);
        QCOMPARE(result.error(), AuthError::of(AuthError::Kind::notSignedIn));
        QVERIFY(p.h.backend.requests("PUT", userPath).isEmpty());
        QCOMPARE(p.auth().user()->id, QStringLiteral("u-2"));
        // The new account came without a picture and must still have none.
        QCOMPARE(p.auth().user()->avatarURL, std::nullopt);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AuthProfile)

} // namespace AuthProfileTests

#include "tst_AuthProfile.moc"

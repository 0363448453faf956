// The auth service over the real keyring (gnome-keyring on the test session bus).
#include "Linux/Desktop/KeychainStore.h"
#include "support/AuthServiceHarness.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace AuthKeychainTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Regular files under a folder that contain any of the needles.
QStringList filesContaining(const QString& root, const QList<QByteArray>& needles)
{
    QStringList hits;
    // Hidden is needed to descend into the dot folders of a home directory. Symbolic links are
    // skipped, so files are looked at only where they really lie.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is passed over, so an empty result speaks only for the
        // readable ones.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        for (const QByteArray& needle : needles) {
            // A file is listed once for each needle it holds; the caller only compares with an
            // empty list.
            if (content.contains(needle))
                hits << file.fileName();
        }
    }
    return hits;
}

} // namespace

class tst_AuthKeychain : public QObject {
    Q_OBJECT
private slots:
    void sessionLivesInTheKeyringOnly()
    {
        KeychainStore store;
        // The keyring outlives the objects of a test, so leftovers are removed first; an old
        // auth_session_v2 item would spoil the migration check.
        for (const QString& key : QStringList { "auth_session_v2" } + AuthService::legacyItems())
            store.remove(key);

        AuthServiceHarness h;
        const QString legacyAccess = h.jwt(100, "legacy");
        // The characters +, / and = would come back changed if a step on the way encoded them
        // wrongly.
        const QString legacyRefresh = QStringLiteral("refresh-legacy+1/=");
        const QString freshAccess = h.jwt(3600, "fresh");
        const QString freshRefresh = QStringLiteral("refresh-fresh+2");
        QVERIFY(store.setString(legacyAccess, "access_token"));
        QVERIFY(store.setString(legacyRefresh, "refresh_token"));
        QVERIFY(store.setString("password", "session_grant"));
        QVERIFY(store.setString("{\"id\":\"u-7\",\"email\":\"k@example.test\",\"role\":\"member\"}", "user"));
        h.backend.route("POST", "/auth/v1/token",
            ScriptedReply::json(200,
                AuthServiceHarness::tokenReply(
                    freshAccess, freshRefresh, "{\"id\":\"u-7\",\"email\":\"k@example.test\"}")));
        // Starts before the service is built, so that the migration is covered by the log check
        // too.
        const LogCapture log;

        // Built over the keyring: the older items become one item and disappear.
        AuthService& auth = h.make(&store);
        // A separate store object reads the items back, so the check does not lean on the one the
        // service uses.
        KeychainStore reader;
        const KeychainReadResult item = reader.read("auth_session_v2");
        QCOMPARE(item.kind, KeychainReadResult::Kind::found);
        const QJsonObject json = QJsonDocument::fromJson(item.text.toUtf8()).object();
        // QJsonObject::keys() is sorted, so the expected names are in alphabetical order. The
        // exact match also rules out extra fields.
        QCOMPARE(json.keys(), (QStringList { "accessToken", "refreshToken", "sessionGrant", "user" }));
        QCOMPARE(json.value("accessToken").toString(), legacyAccess);
        QCOMPARE(json.value("refreshToken").toString(), legacyRefresh);
        QCOMPARE(json.value("sessionGrant").toString(), QStringLiteral("password"));
        // Compared as a whole object, so the role must survive the move to the single item.
        QCOMPARE(json.value("user").toObject(),
            QJsonDocument::fromJson("{\"id\":\"u-7\",\"email\":\"k@example.test\",\"role\":\"member\"}").object());
        for (const QString& key : AuthService::legacyItems())
            QCOMPARE(reader.read(key), KeychainReadResult::notFound());

        // A refresh rewrites the item.
        QCOMPARE(QCoro::waitFor(auth.currentAccessToken()), std::optional<QString>(freshAccess));
        const auto saved = StoredSession::decode(reader.read("auth_session_v2").text.toUtf8());
        // The tokens and the user come from the refresh reply, while the "password" grant is
        // carried over from the older items.
        QCOMPARE(saved.value(),
            (StoredSession {
                freshAccess, freshRefresh, "password", AuthUser { "u-7", "k@example.test", {}, {}, {}, {}, {} } }));

        // No token anywhere in the files of the session (HOME, keyring files included,
        // which hold them only encrypted) nor in the log.
        const QList<QByteArray> secrets { legacyAccess.toUtf8(), legacyRefresh.toUtf8(), freshAccess.toUtf8(),
            freshRefresh.toUtf8() };
        // Has to run before signOut(), while the session is still stored; afterwards an empty
        // result would prove little.
        QCOMPARE(filesContaining(qEnvironmentVariable("HOME"), secrets), QStringList());
        for (const QByteArray& secret : secrets)
            QVERIFY(!log.joined().contains(QString::fromUtf8(secret)));

        // Signing out must delete the item itself, which also leaves no session behind for the
        // next run.
        QCoro::waitFor(auth.signOut());
        QCOMPARE(reader.read("auth_session_v2"), KeychainReadResult::notFound());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AuthKeychain)

} // namespace AuthKeychainTests

#include "tst_AuthKeychain.moc"

// A session bus that cannot be reached: the store must fail, never keep secrets elsewhere.
#include "Linux/Desktop/KeychainStore.h"
#include "support/AuthServiceHarness.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

namespace KeychainStoreUnavailableTests {

using namespace quorvik;
using namespace quorvik::test;

class tst_KeychainStoreUnavailable : public QObject {
    Q_OBJECT
private slots:
    void everyCallFailsAndNothingIsWritten()
    {
        ScopedTempHome home;
        KeychainStore store;
        const LogCapture log;
        QVERIFY(!store.setString(QStringLiteral("secret-value-123"), QStringLiteral("auth_session_v2")));
        QCOMPARE(
            store.read(QStringLiteral("auth_session_v2")), KeychainReadResult::failed(KeychainStatus::notAvailable));
        store.remove(QStringLiteral("auth_session_v2"));
        QCOMPARE(log.tagged(QStringLiteral("keychain")),
            (QStringList { QStringLiteral("keychain: Keychain write failed for auth_session_v2: OSStatus=-25291"),
                QStringLiteral("keychain: Keychain read failed for auth_session_v2: OSStatus=-25291") }));
        QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
    }

    // The session still works for this run; it is simply not kept.
    void sessionLivesInMemoryOnly()
    {
        ScopedTempHome home;
        KeychainStore store;
        AuthServiceHarness h;
        AuthService& auth = h.make(&store);
        QCOMPARE(auth.savedSessionIssue(), SavedSessionIssue::unavailable(KeychainStatus::notAvailable));
        QVERIFY(!auth.isSignedIn());

        auth.adoptOAuthSession({ QStringLiteral("access-in-memory"), QStringLiteral("refresh-in-memory") },
            UserResponse { "u-1", {}, {}, {} });
        QVERIFY(auth.isSignedIn());
        QCOMPARE(auth.savedSessionIssue(), std::nullopt);
        QCOMPARE(QCoro::waitFor(auth.currentAccessToken()), std::optional<QString>("access-in-memory"));
        QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY(!files.hasNext());
    }
};

static int runTest(int argc, char** argv)
{
    // Before anything opens the bus: nobody answers at this address.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvik-test-bus");
    QCoreApplication app(argc, argv);
    tst_KeychainStoreUnavailable test;
    return QTest::qExec(&test, argc, argv);
}
QUORVIK_TEST_CUSTOM_MAIN(tst_KeychainStoreUnavailable, runTest)

} // namespace KeychainStoreUnavailableTests

#include "tst_KeychainStoreUnavailable.moc"

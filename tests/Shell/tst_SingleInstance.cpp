#include "Shell/SingleInstance.h"

#include "support/TestEntry.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace SingleInstanceTests {

using namespace quorvik;
using Role = SingleInstance::Role;

class tst_SingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondClaimReachesTheFirst()
    {
        QTemporaryDir runtime;
        const QString folder = runtime.path() + QStringLiteral("/quorvik");
        SingleInstance first(folder);
        QCOMPARE(first.claim(), Role::primary);
        struct stat info { };
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);

        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
        // A claim blocks while it waits for the answer, so within one process the
        // second launch speaks through a socket; tests/App launches the program itself.
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(SingleInstance::request);
        QTRY_COMPARE(reopen.count(), 1);
        QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.state() != QLocalSocket::ConnectedState);
        QCOMPARE(socket.readAll(), QByteArray(SingleInstance::answer));
    }

    void onlyTheReopenRequestIsAccepted_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("other word") << QByteArray("open /etc/passwd\n");
        QTest::newRow("no newline, too long") << QByteArray(200, 'x');
        QTest::newRow("reopen with more") << QByteArray("reopen now\n");
    }
    void onlyTheReopenRequestIsAccepted()
    {
        QFETCH(QByteArray, sent);
        QTemporaryDir runtime;
        SingleInstance first(runtime.path() + QStringLiteral("/quorvik"));
        QCOMPARE(first.claim(), Role::primary);
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(sent);
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.readAll(), QByteArray());
        QCOMPARE(reopen.count(), 0);
    }

    void staleSocketIsReplaced()
    {
        QTemporaryDir runtime;
        const QString folder = runtime.path() + QStringLiteral("/quorvik");
        {
            SingleInstance ended(folder);
            QCOMPARE(ended.claim(), Role::primary);
        }
        QFile stale(folder + QStringLiteral("/instance"));
        if (!stale.exists()) { // leave a file where the socket was, as a crash would
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.close();
        }
        SingleInstance next(folder);
        QCOMPARE(next.claim(), Role::primary);
    }

    void refusesAFolderOthersCanReach()
    {
        QTemporaryDir runtime;
        const QString folder = runtime.path() + QStringLiteral("/quorvik");
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        SingleInstance instance(folder);
        QCOMPARE(instance.claim(), Role::failed);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_SingleInstance)

} // namespace SingleInstanceTests

#include "tst_SingleInstance.moc"

/*
 * Exercises the rule of one process per data folder over real local sockets in fresh temporary
 * directories. The tests claim the primary role with a SingleInstance, then play the later launch
 * either with a bare QLocalSocket, which can share the first one's thread, or with another
 * SingleInstance whose claim blocks. Bytes written to the socket take effect when the event loop
 * turns, which the QTRY macros see to, and the effect is read from signal spies and from the
 * reply. The folder's permission bits and a leftover socket file are covered too, since both bear
 * on whether a claim succeeds.
 */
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
        SingleInstance first(folder, runtime.path() + QStringLiteral("/data"));
        QCOMPARE(first.claim(), Role::primary);
        struct stat info { };
        // Before the claim only the temporary directory above this folder exists, so a stat result
        // of 0 also shows that claim() created it.
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // The mask drops the file type bits: a directory's 040700 compares as 0700, full access
        // for the owner and none for group or others.
        QCOMPARE(info.st_mode & 0777, 0700u);

        // The spy has to exist before anything is sent, because it records only emissions that
        // follow its construction.
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
        // A claim blocks while it waits for the answer, so within one process the
        // second launch speaks through a socket; tests/App launches the program itself.
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        // Connecting needs only a listening peer, so this can succeed before the primary's event
        // loop has picked up the connection. The QTRY_COMPARE below then runs that loop.
        QVERIFY(socket.waitForConnected(2000));
        socket.write(SingleInstance::request);
        QTRY_COMPARE(reopen.count(), 1);
        // The primary may answer and close at once, so either sign ends the wait. Bytes already
        // received stay readable after a disconnect, and readAll() then decides.
        QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.state() != QLocalSocket::ConnectedState);
        QCOMPARE(socket.readAll(), QByteArray(SingleInstance::answer));
    }

    // A later launch's command (a desktop's shortcut running `quorvik
    // --toggle-recording`) reaches the running program as itself, answered like the window's.
    void aLaterLaunchHandsOverItsCommand_data()
    {
        // The enum travels as a QVariant, here and in the spy's arguments, so InstanceCommand must
        // be a type that QMetaType can hold.
        QTest::addColumn<InstanceCommand>("command");
        QTest::newRow("toggle") << InstanceCommand::toggleRecording;
        QTest::newRow("start") << InstanceCommand::startRecording;
        QTest::newRow("stop") << InstanceCommand::stopRecording;
        QTest::newRow("cancel") << InstanceCommand::cancel;
        QTest::newRow("ask") << InstanceCommand::ask;
        QTest::newRow("show") << InstanceCommand::show;
    }
    void aLaterLaunchHandsOverItsCommand()
    {
        QFETCH(InstanceCommand, command);
        QTemporaryDir runtime;
        SingleInstance first(runtime.path() + QStringLiteral("/quorvik"), runtime.path() + QStringLiteral("/data"));
        QCOMPARE(first.claim(), Role::primary);
        QSignalSpy received(&first, &SingleInstance::commandReceived);
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(InstanceCommands::requestLine(command));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received[0][0].value<InstanceCommand>(), command);
        // A show is announced by both signals, a toggle by commandReceived alone. This count is
        // read without waiting, so reopenRequested must be out by the time the loop that delivered
        // commandReceived returns.
        QCOMPARE(reopen.count(), command == InstanceCommand::show ? 1 : 0);
        QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.state() != QLocalSocket::ConnectedState);
        QCOMPARE(socket.readAll(), QByteArray(SingleInstance::answer));
    }

    void onlyTheKnownRequestsAreAccepted_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("other word") << QByteArray("open /etc/passwd\n");
        // Without a newline no line is ever complete, so this row passes only if the listening
        // side ends the connection itself instead of waiting for the rest.
        QTest::newRow("no newline, too long") << QByteArray(200, 'x');
        // This row and "cancel all" guard against matching by prefix: a request has to match as a
        // whole line.
        QTest::newRow("reopen with more") << QByteArray("reopen now\n");
        QTest::newRow("an option, not a line") << QByteArray("--toggle-recording\n");
        QTest::newRow("a command with more") << QByteArray("cancel all\n");
    }
    void onlyTheKnownRequestsAreAccepted()
    {
        QFETCH(QByteArray, sent);
        QTemporaryDir runtime;
        SingleInstance first(runtime.path() + QStringLiteral("/quorvik"), runtime.path() + QStringLiteral("/data"));
        QCOMPARE(first.claim(), Role::primary);
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
        QSignalSpy received(&first, &SingleInstance::commandReceived);
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(sent);
        // The disconnect is awaited first because it shows that the request was judged. The zero
        // counts below would also hold before the bytes were even read.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.readAll(), QByteArray());
        QCOMPARE(reopen.count(), 0);
        QCOMPARE(received.count(), 0);
    }

    void staleSocketIsReplaced()
    {
        QTemporaryDir runtime;
        const QString folder = runtime.path() + QStringLiteral("/quorvik");
        const QString data = runtime.path() + QStringLiteral("/data");
        QString socketPath;
        {
            // The inner scope ends the first instance before the next one claims the same data
            // folder.
            SingleInstance ended(folder, data);
            QCOMPARE(ended.claim(), Role::primary);
            socketPath = ended.socketPath();
        }
        // Whether or not the destructor removed its socket, after this block a file stands at the
        // path with nobody listening behind it.
        QFile stale(socketPath);
        if (!stale.exists()) { // leave a file where the socket was, as a crash would
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.close();
        }
        SingleInstance next(folder, data);
        QCOMPARE(next.claim(), Role::primary); // the lock ended with the first
    }

    void refusesAFolderOthersCanReach()
    {
        QTemporaryDir runtime;
        const QString folder = runtime.path() + QStringLiteral("/quorvik");
        QVERIFY(QDir().mkdir(folder));
        // The mode given to a new folder is cut by the process's umask, so chmod sets exactly 0777
        // whatever the environment.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        SingleInstance instance(folder, runtime.path() + QStringLiteral("/data"));
        // An existing folder that others can enter is refused outright, with neither a primary nor
        // an occupied role.
        QCOMPARE(instance.claim(), Role::failed);
    }

    // One process per data folder: a second one that can't hand over to the first (it
    // listens in another runtime folder, or does not answer in time: here it can't, the
    // claim blocking its thread) is told to end, never to run beside it.
    void aSecondClaimOnTheDataFolderNeverRunsBesideTheFirst_data()
    {
        QTest::addColumn<bool>("sameRuntimeFolder");
        QTest::newRow("another runtime folder") << false;
        QTest::newRow("the first does not answer") << true;
    }
    void aSecondClaimOnTheDataFolderNeverRunsBesideTheFirst()
    {
        QFETCH(bool, sameRuntimeFolder);
        QTemporaryDir runtime;
        const QString data = runtime.path() + QStringLiteral("/data");
        SingleInstance first(runtime.path() + QStringLiteral("/first"), data);
        QCOMPARE(first.claim(), Role::primary);
        SingleInstance second(
            runtime.path() + (sameRuntimeFolder ? QStringLiteral("/first") : QStringLiteral("/second")), data);
        // The short wait keeps the test quick. In the same runtime folder the claim can connect
        // but gets no answer, as the first one's event loop can't run meanwhile; in another folder
        // it finds no socket of the first. Both end as occupied because the data folder is shared.
        QCOMPARE(second.claim(std::chrono::milliseconds(200)), Role::occupied);
        // Another data folder is another program's own.
        SingleInstance elsewhere(runtime.path() + QStringLiteral("/first"), runtime.path() + QStringLiteral("/other"));
        // This one shares the runtime folder of the first, which is still alive, and becomes
        // primary all the same: the data folder decides, not the runtime folder.
        QCOMPARE(elsewhere.claim(), Role::primary);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_SingleInstance)

} // namespace SingleInstanceTests

#include "tst_SingleInstance.moc"

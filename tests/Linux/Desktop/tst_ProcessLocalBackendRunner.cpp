// The built local backend as the program's child on a free port: started and answering
// as this user's, stopped; one an earlier start left running is told from other
// processes and stopped through its process id; a port another program holds is said
// to be taken, and a missing program not installed.
#include "Linux/Desktop/ProcessLocalBackendRunner.h"

#include "support/TestEntry.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

namespace ProcessLocalBackendRunnerTests {

using namespace quorvik;
using quorvik::test::ScopedTempHome;

namespace {

quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

bool running(qint64 pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

class tst_ProcessLocalBackendRunner : public QObject {
    Q_OBJECT
private slots:
    void itsChildAnswersUntilStopped()
    {
        ScopedTempHome home; // the backend's data folder
        ProcessLocalBackendRunner runner(QStringLiteral(QUORVIK_LOCAL_BACKEND));
        const quint16 port = freePort();
        QVERIFY(!runner.answers(port));
        const auto pid = runner.start(port);
        QVERIFY2(pid, qPrintable(pid ? QString() : pid.error().detail));
        QVERIFY(runner.answers(port));
        QVERIFY(runner.isLocalBackend(*pid));
        QVERIFY(!runner.isLocalBackend(QCoreApplication::applicationPid()));
        QVERIFY(ProcessLocalBackendRunner::portHeld(port));
        runner.stop(*pid);
        QVERIFY(!running(*pid));
        QVERIFY(!runner.answers(port));
        QVERIFY(!ProcessLocalBackendRunner::portHeld(port));
    }

    void aBackendOfAnEarlierStartIsStoppedByItsProcessID()
    {
        ScopedTempHome home;
        const quint16 port = freePort();
        // As a crashed start of the program left it: running, but no child of this runner.
        QProcess earlier;
        earlier.start(QStringLiteral(QUORVIK_LOCAL_BACKEND), { QStringLiteral("--port"), QString::number(port) });
        QVERIFY(earlier.waitForReadyRead(30000));
        ProcessLocalBackendRunner runner(QStringLiteral(QUORVIK_LOCAL_BACKEND));
        QVERIFY(runner.answers(port));
        QVERIFY(runner.isLocalBackend(earlier.processId()));
        runner.stop(earlier.processId());
        QVERIFY(earlier.waitForFinished(10000));
        QCOMPARE(earlier.exitStatus(), QProcess::NormalExit); // SIGTERM: it quit by itself
        QVERIFY(!runner.answers(port));
    }

    void aPortAnotherProgramHoldsIsTaken()
    {
        ScopedTempHome home;
        // A program that listens but is no local backend: it never answers the health request.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        ProcessLocalBackendRunner runner(QStringLiteral(QUORVIK_LOCAL_BACKEND));
        QVERIFY(!runner.answers(other.serverPort()));
        const auto pid = runner.start(other.serverPort());
        QVERIFY(!pid);
        QCOMPARE(pid.error().kind, LocalBackendError::Kind::portTaken);
        QCOMPARE(pid.error().port, other.serverPort());
    }

    void aMissingProgramIsNotInstalled()
    {
        ProcessLocalBackendRunner runner(QStringLiteral("/nonexistent/quorvik-local-backend"));
        const auto pid = runner.start(freePort());
        QVERIFY(!pid);
        QCOMPARE(pid.error().kind, LocalBackendError::Kind::notInstalled);
    }
};

QUORVIK_TEST_MAIN(tst_ProcessLocalBackendRunner)

} // namespace ProcessLocalBackendRunnerTests

#include "tst_ProcessLocalBackendRunner.moc"

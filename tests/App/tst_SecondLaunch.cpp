#include "Shell/SingleInstance.h"

#include "support/TestEntry.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace SecondLaunchTests {

using namespace quorvik;

// The program itself, launched while an instance already listens in the same runtime
// folder, reaches it and ends.
class tst_SecondLaunch : public QObject {
    Q_OBJECT
private slots:
    void secondLaunchReachesTheFirstInstance()
    {
        QTemporaryDir runtime;
        SingleInstance first(runtime.path() + QStringLiteral("/quorvik"));
        QCOMPARE(first.claim(), SingleInstance::Role::primary);
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(QUORVIK_EXECUTABLE), {});
        QVERIFY(second.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(reopen.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardError().contains("already running"));
    }

    // A process that holds the data folder and can't be reached (it listens in another
    // runtime folder, or is too busy to answer): the launch ends with its reason, and
    // never runs beside it on the same databases.
    void aLaunchOnAHeldDataFolderEnds()
    {
        QTemporaryDir firstRuntime;
        QTemporaryDir secondRuntime;
        // The data folder is the one both processes' environment names.
        SingleInstance first(firstRuntime.path() + QStringLiteral("/quorvik"));
        QCOMPARE(first.claim(), SingleInstance::Role::primary);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), secondRuntime.path());
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(QUORVIK_EXECUTABLE), {});
        QVERIFY(second.waitForStarted());
        const bool ended = second.waitForFinished(20000);
        if (!ended) {
            second.kill();
            second.waitForFinished();
        }
        QVERIFY2(ended, "the second process kept running on the same data folder");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY(second.exitCode() != 0);
        QVERIFY(second.readAllStandardError().contains("not starting a second copy"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_SecondLaunch)

} // namespace SecondLaunchTests

#include "tst_SecondLaunch.moc"

// Which local backend the program uses: one of this user's already answering on the
// port (taken over when an earlier start of the program left it running), else one
// started now; what it started or took over is stopped at the end, anything else left.
#include "Shell/LocalBackendService.h"

#include "support/FakeLocalBackendRunner.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace LocalBackendServiceTests {

using namespace quorvik;
using quorvik::test::FakeLocalBackendRunner;
using quorvik::test::LogCapture;

namespace {

// Repeated as text in the expected address, the record's file name and the error description
// below, so a change here has to be made there too.
constexpr quint16 port = 45822;

// Plants a record as an earlier start would have left it, making the folder first because the
// service may not have done so yet. A failed QVERIFY returns from this helper alone; the calling
// test carries on with the failure noted.
void writeRecord(const QString& path, quint16 recordedPort, qint64 pid)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject { { QStringLiteral("port"), recordedPort }, { QStringLiteral("pid"), pid } })
                   .toJson());
}

// The process id the record names, or 0 when there is none.
qint64 recordedPid(const QString& path)
{
    // A missing file, text that is not JSON and an object without "pid" all come out as 0, so the
    // tests can compare with 0 for "no record".
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("pid")).toInteger();
}

} // namespace

class tst_LocalBackendService : public QObject {
    Q_OBJECT
private slots:
    void theBackendItUses_data()
    {
        QTest::addColumn<int>("runningPid"); // a backend answering on the port already; 0: none
        QTest::addColumn<int>("recorded"); // the pid the record names; 0: no record
        QTest::addColumn<bool>("startsOne");
        QTest::addColumn<int>("ownedPid"); // stopped at the end; -1: the one started now; 0: none
        QTest::addColumn<int>("recordAfter"); // -1: the one started now

        // The new process id is not known until the fake has started it, so -1 stands in the table
        // and is replaced by the real id in the test body.
        QTest::newRow("nothing running: one is started, recorded and owned") << 0 << 0 << true << -1 << -1;
        // Recorded id and answering id are both 700. That match is what gives the service
        // ownership, and with it the duty to stop the process at the end.
        QTest::newRow("an earlier start's backend after a crash: taken over") << 700 << 700 << false << 700 << 700;
        // Without a record nothing shows that the program started process 700, so it is used but
        // not owned.
        QTest::newRow("one started by hand: used, left running") << 700 << 0 << false << 0 << 0;
        // The record says 699 but 700 answers on the port. The address is still usable, yet
        // stopping 700 would end a process the program did not start.
        QTest::newRow("a record whose process is another's now: used, not stopped, record dropped")
            << 700 << 699 << false << 0 << 0;
        // Nothing answers on the port, so the old id 699 counts for nothing and is overwritten by
        // the id of the new process.
        QTest::newRow("a stale record of a backend that ended: a new one, recorded") << 0 << 699 << true << -1 << -1;
    }
    void theBackendItUses()
    {
        QFETCH(int, runningPid);
        QFETCH(int, recorded);
        QFETCH(bool, startsOne);
        QFETCH(int, ownedPid);
        QFETCH(int, recordAfter);

        QTemporaryDir runtime;
        // A subfolder that does not exist yet, so in the first row the service has to create it
        // itself.
        const QString folder = runtime.filePath(QStringLiteral("quorvik"));
        FakeLocalBackendRunner runner;
        if (runningPid != 0)
            runner.runAlready(runningPid, port);
        // Declared outside the block because the checks after the service's end still need it.
        qint64 started = 0;
        {
            // The inner block ends the service's life while the runner lives on, so what the
            // destructor stops can be checked on the runner afterwards.
            LocalBackendService service(runner, port, folder);
            // Written after construction, since the path comes from the service. The takeover row
            // therefore also requires that the record is read in ensureRunning and not in the
            // constructor.
            if (recorded != 0)
                writeRecord(service.recordPath(), port, recorded);

            const auto url = service.ensureRunning();
            QVERIFY(url);
            QCOMPARE(url->toString(), QStringLiteral("http://127.0.0.1:45822"));
            QCOMPARE(runner.started, startsOne ? QList<quint16> { port } : QList<quint16> {});
            // nextPid has already moved on to the following process by now, so the one just
            // started is one below it.
            started = startsOne ? runner.nextPid - 1 : 0;
            const qint64 owned = ownedPid == -1 ? started : ownedPid;
            QCOMPARE(service.ownedProcess().value_or(0), owned);
            QCOMPARE(recordedPid(service.recordPath()), recordAfter == -1 ? started : qint64(recordAfter));
            if (startsOne) {
                // The record's folder must be open to this user alone. In the stale-record row
                // writeRecord has already made the folder with default permissions, so the mode
                // must come out as 0700 for an existing folder too.
                struct stat info { };
                QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
                QCOMPARE(info.st_mode & 0777, 0700u);
            }
            // A second ask is the same backend.
            QCOMPARE(service.ensureRunning().value_or(QUrl()), *url);
            QCOMPARE(runner.started.size(), startsOne ? 1 : 0);
            // Nothing is stopped while the service lives, not even a backend it took over.
            QVERIFY(runner.stopped.isEmpty());
        }
        // The end: what it owned is stopped and its record gone; anything else is left.
        const qint64 owned = ownedPid == -1 ? started : ownedPid;
        QCOMPARE(runner.stopped, owned ? QList<qint64> { owned } : QList<qint64> {});
        // The port falls silent exactly when the service owned the backend; one started by hand
        // still answers.
        QCOMPARE(runner.answers(port), owned == 0);
        // The path is spelled out because the service that could give it is gone. The port is part
        // of the file name.
        QCOMPARE(recordedPid(QDir(folder).filePath(QStringLiteral("local-backend-45822.json"))), 0);
    }

    void aPortTakenByAnotherProgramIsAnErrorThatSaysSo()
    {
        QTemporaryDir runtime;
        FakeLocalBackendRunner runner;
        // No backend is set running in the fake, so the service has to try a start, and that start
        // fails with this error.
        runner.startError = LocalBackendError { LocalBackendError::Kind::portTaken, port, QStringLiteral("in use") };
        LogCapture log(QStringLiteral("local-backend"));
        LocalBackendService service(runner, port, runtime.path());
        const auto url = service.ensureRunning();
        QVERIFY(!url);
        QCOMPARE(url.error().kind, LocalBackendError::Kind::portTaken);
        QVERIFY(url.error().description().contains(QStringLiteral("port 45822")));
        QVERIFY(url.error().description().contains(QStringLiteral("in use by another program")));
        QCOMPARE(log.matching(QStringLiteral("local_backend_port_taken")).size(), 1);
        // A failed start must leave neither an owned process nor a record, or a later start could
        // take over a process that was never its own.
        QVERIFY(!service.ownedProcess());
        QVERIFY(!QFile::exists(service.recordPath()));
    }

    void thePortComesFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        // A null QByteArray marks the variable as unset; the test body tells it from a set value
        // with isNull.
        QTest::newRow("unset") << QByteArray() << int(LocalBackendService::defaultPort);
        QTest::newRow("a port") << QByteArray("50123") << 50123;
        QTest::newRow("zero") << QByteArray("0") << int(LocalBackendService::defaultPort);
        // Above 65535, the largest port. Squeezed into 16 bits it would become 4464, a valid but
        // wrong port, so the value has to be refused before it is narrowed.
        QTest::newRow("too large") << QByteArray("70000") << int(LocalBackendService::defaultPort);
        QTest::newRow("not a number") << QByteArray("http") << int(LocalBackendService::defaultPort);
    }
    void thePortComesFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        if (value.isNull())
            qunsetenv("QUORVIK_LOCAL_BACKEND_PORT");
        else
            qputenv("QUORVIK_LOCAL_BACKEND_PORT", value);
        QCOMPARE(int(LocalBackendService::configuredPort()), expected);
        // The environment belongs to the whole process, so the variable is taken out again before
        // other tests run.
        qunsetenv("QUORVIK_LOCAL_BACKEND_PORT");
    }
};

QUORVIK_TEST_MAIN(tst_LocalBackendService)

} // namespace LocalBackendServiceTests

#include "tst_LocalBackendService.moc"

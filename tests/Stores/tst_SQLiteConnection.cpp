/*
 * Sets one SQLiteConnection against a second, raw sqlite3 handle on the same temporary database
 * file. The lock conflict is therefore real, yet needs no second thread.
 */
#include "Stores/SQLiteConnection.h"

#include "support/TestEntry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace SQLiteConnectionTests {

using namespace quorvik;

class tst_SQLiteConnection : public QObject {
    Q_OBJECT

private slots:
    // Another connection's lock is waited for, up to the bound: then the statement fails
    // busy, and once the lock is gone the same statement succeeds.
    void aLockHeldPastTheBusyWaitFailsBusyAndTheNextTryWorks()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        auto db = SQLiteConnection::open(path);
        QVERIFY(db);
        QVERIFY(db->execute("CREATE TABLE t (x INTEGER)", QStringLiteral("create")));
        int waits = 0;
        db->setBusyWait(std::chrono::milliseconds(30), [&] { ++waits; });

        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN takes no lock until its
        // first statement, so the insert below would go through.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        const auto refused = db->execute("INSERT INTO t VALUES (1)", QStringLiteral("insert"));
        QVERIFY(!refused);
        QCOMPARE(refused.error().code, SQLITE_BUSY);
        // The callback ran once for the whole refused statement.
        QCOMPARE(waits, 1);

        QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        QVERIFY(db->execute("INSERT INTO t VALUES (1)", QStringLiteral("insert")));
        // Still 1: with the lock gone, the second insert did not have to wait.
        QCOMPARE(waits, 1);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_SQLiteConnection)

} // namespace SQLiteConnectionTests

#include "tst_SQLiteConnection.moc"

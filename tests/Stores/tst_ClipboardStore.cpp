/*
 * Exercises a SQLite-backed clipboard store on real files, through its own calls and through
 * separate raw connections that build old tables, hold locks and read back what reached the disk.
 * A change is handed to the store as a function over a DBHandle, and the test waits for the task
 * that comes back, whose result says whether the change was committed. Two tests need a second
 * process, so they start this same executable again in a child mode, which runTest picks out
 * before QTest sees the arguments. The tests share one temporary folder, emptied after each, so no
 * test finds another's database.
 */
#include "Stores/ClipboardStore.h"

#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>

namespace ClipboardStoreTests {

using namespace quorvik;

namespace {

// A second, independent connection to the same file, as another program would hold.
class RawDatabase {
public:
    // Creates the file when it is missing, which lets a test lay down an old table before the
    // store sees it. No busy timeout is set, so a statement that meets another connection's lock
    // returns SQLITE_BUSY instead of waiting.
    explicit RawDatabase(const QString& path)
    {
        sqlite3_open_v2(
            QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    // Closing rolls back a transaction still open. It needs every statement finalized first, which
    // column() sees to.
    ~RawDatabase() { sqlite3_close(m_db); }
    // Runs all statements in the string in turn, stops at the first that fails and returns its
    // result code. Rows are discarded, but a SELECT is still stepped to its end and so takes its
    // read lock.
    int exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // Collects one result column, counted from 0, as text in row order. SQL that does not prepare
    // leaves the statement null, so the first step yields no row and the list is empty.
    QStringList column(const char* sql, int index = 0)
    {
        QStringList out;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, index);
            // The byte count keeps text after an embedded NUL, which a plain C string would lose.
            // It is asked for after sqlite3_column_text, so it measures the UTF-8 form. NULL
            // becomes a marker to keep it apart from an empty string.
            out << (text
                    ? QString::fromUtf8(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, index))
                    : QStringLiteral("<null>"));
        }
        sqlite3_finalize(statement);
        return out;
    }
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// Every call makes a new id, so two entries replace each other only when one is a copy of the
// other. The default time is 2023-11-14 22:13:20 UTC, and a source or window left out is absent,
// not empty.
ClipboardEntry entry(QString text, qint64 msecs = 1'700'000'000'000, std::optional<QString> source = std::nullopt,
    std::optional<QString> window = std::nullopt, bool ai = false)
{
    return ClipboardEntry { QUuid::createUuid(), std::move(text), QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC),
        std::move(source), std::move(window), ai };
}

// Blocks the test by running a nested event loop until the task ends, so a QCoreApplication must
// exist; runTest creates it before anything else. False means that the work failed or the store
// refused it.
bool write(ClipboardStore& store, ClipboardStore::Work work)
{
    return QCoro::waitFor(store.write(std::move(work)));
}

// The order counts, because the list is compared with the table's own column order: the four
// columns of the oldest table first, then the others in the order in which they are added.
const QStringList everyColumn { "id", "text", "created_at", "source_bundle_id", "window_name", "ai_processed",
    "user_edited", "pending_delete" };

// Child mode: adds entries one by one and prints each committed id until killed.
int runWriter(const QString& path)
{
    auto store = ClipboardStore::open(path);
    for (int i = 0;; ++i) {
        // Each entry is one millisecond newer than the one before. The text is repeated to give
        // the row some size: "entry 12 " is 9 characters, so 20 copies make 180.
        const ClipboardEntry e = entry(QStringLiteral("entry %1 ").arg(i).repeated(20), 1'700'000'000'000 + i);
        if (!write(*store, [e](DBHandle& db) { return db.insert(e); }))
            return 1;
        // Printed only after the write has returned true, so an id the parent reads belongs to a
        // committed row. The upper case without braces matches the id column, which lets the
        // parent compare plain strings.
        std::printf("%s\n", qPrintable(e.id.toString(QUuid::WithoutBraces).toUpper()));
        // Standard output to a pipe is buffered in full, so without the flush the ids would wait
        // in this process and be lost when it is killed.
        std::fflush(stdout);
    }
}

// Child mode: another program holding a transaction on the file. Begins one that
// reads ("read") or writes ("write"), says "held", and gives it up at the first line
// on its standard input, saying "released".
int runHolder(const QString& mode, const QString& path)
{
    RawDatabase other(path);
    // A plain BEGIN takes no lock until the SELECT, whose shared lock then lasts as long as the
    // transaction and stands in the way of another connection's commit. BEGIN IMMEDIATE reserves
    // the file for writing at once, and its DELETE matches no row.
    const char* begin = mode == QLatin1String("read") ? "BEGIN; SELECT count(*) FROM entries;"
                                                      : "BEGIN IMMEDIATE; DELETE FROM entries WHERE 0;";
    if (other.exec(begin) != SQLITE_OK)
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    // Blocks until the parent sends a line or closes the pipe, so the lock is not kept for good if
    // the parent dies.
    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
    // Rolling back frees the lock before "released" is printed, so a parent that has read the word
    // knows the file is free.
    if (other.exec("ROLLBACK") != SQLITE_OK)
        return 1;
    std::printf("released\n");
    std::fflush(stdout);
    return 0;
}

// Waits in rounds until a full line has arrived or the child has stopped. A child that stops
// without printing gives an empty string, which fails the caller's comparison.
QString nextLine(QProcess& child)
{
    while (!child.canReadLine() && child.state() == QProcess::Running)
        child.waitForReadyRead(10'000);
    return QString::fromUtf8(child.readLine()).trimmed();
}

} // namespace

class tst_ClipboardStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString& name = QStringLiteral("clipboard.sqlite")) const { return m_dir.filePath(name); }

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    // Runs after every test and every data row, also after a failed one. The folder goes with any
    // journal left in it and is made again under the same path, since m_dir keeps pointing there.
    void cleanup()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // The files of every earlier version open with every column: the new ones are added
    // with their defaults, the rows keep what they hold.
    void aNewAndAnOldFileBothEndWithEveryColumn()
    {
        test::LogCapture log(QStringLiteral("clipboard-store"));
        {
            // The inner scope closes both raw connections before the store opens their files. The
            // time 10.5 is in seconds, read back below as 10'500 milliseconds.
            RawDatabase old(path(QStringLiteral("old.sqlite")));
            QCOMPARE(old.exec("CREATE TABLE entries (id TEXT PRIMARY KEY, text TEXT NOT NULL, created_at REAL NOT "
                              "NULL, source_bundle_id TEXT);"
                              "INSERT INTO entries VALUES ('2F1B6C4E-0000-4000-8000-000000000001', 'old', 10.5, "
                              "NULL);"),
                SQLITE_OK);
            // This table already has the window and AI columns, filled with values other than the
            // defaults, so a migration that overwrote them would show.
            RawDatabase six(path(QStringLiteral("six.sqlite")));
            QCOMPARE(six.exec("CREATE TABLE entries (id TEXT PRIMARY KEY, text TEXT NOT NULL, created_at REAL NOT "
                              "NULL, source_bundle_id TEXT, window_name TEXT, ai_processed INTEGER NOT NULL "
                              "DEFAULT 0);"
                              "INSERT INTO entries VALUES ('2F1B6C4E-0000-4000-8000-000000000001', 'old', 10.5, "
                              "'org.example.app', 'Notes', 1);"),
                SQLITE_OK);
        }
        const QString added = QStringLiteral("Migrated clipboard schema — added column ");
        // The messages expected per file, in the order of everyColumn without the columns the file
        // already has. A new file logs the same four as the oldest one, so its table too starts
        // with four columns and gets the rest by migration.
        const QList<std::pair<QString, QStringList>> files {
            { QStringLiteral("new.sqlite"),
                { added + "window_name", added + "ai_processed", added + "user_edited", added + "pending_delete" } },
            { QStringLiteral("old.sqlite"),
                { added + "window_name", added + "ai_processed", added + "user_edited", added + "pending_delete" } },
            { QStringLiteral("six.sqlite"), { added + "user_edited", added + "pending_delete" } },
        };
        for (const auto& [name, migrated] : files) {
            // Without the reset, messages from the previous file would be counted for this one.
            log.reset();
            auto store = ClipboardStore::open(path(name));
            QVERIFY(store->isOpen());
            store->close();
            RawDatabase check(path(name));
            QCOMPARE(check.column("PRAGMA table_info(entries)", 1), everyColumn);
            QCOMPARE(log.matching(added), migrated);
            // No PRAGMA of ours: the journal stays the default rollback journal.
            QCOMPARE(check.column("PRAGMA journal_mode"), QStringList { "delete" });
        }
        auto reopened = ClipboardStore::open(path(QStringLiteral("old.sqlite")));
        const auto loaded = reopened->loadAll();
        QVERIFY(loaded);
        QCOMPARE(loaded->size(), 1);
        QCOMPARE(loaded->at(0).windowName, std::nullopt);
        QCOMPARE(loaded->at(0).aiProcessed, false);
        QCOMPARE(loaded->at(0).userEdited, false);
        QCOMPARE(loaded->at(0).createdAt.toMSecsSinceEpoch(), 10'500);
        const auto six = ClipboardStore::open(path(QStringLiteral("six.sqlite")))->loadAll();
        QVERIFY(six);
        QCOMPARE(six->size(), 1);
        QCOMPARE(six->at(0).text, QStringLiteral("old"));
        QCOMPARE(six->at(0).sourceBundleID, std::optional(QStringLiteral("org.example.app")));
        QCOMPARE(six->at(0).windowName, std::optional(QStringLiteral("Notes")));
        QCOMPARE(six->at(0).aiProcessed, true);
        QCOMPARE(six->at(0).userEdited, false);
        log.reset();
        // The file has all its columns by now, so opening it again must add nothing and log
        // nothing.
        ClipboardStore::open(path(QStringLiteral("old.sqlite")));
        QVERIFY(log.lines().isEmpty());
    }

    // An edit marks the row as the user's; an insert writes the mark it is given.
    void anEditMarksTheRowAsTheUsers()
    {
        auto store = ClipboardStore::open(path());
        const ClipboardEntry a = entry(QStringLiteral("as it was said"));
        QVERIFY(write(*store, [a](DBHandle& db) { return db.insert(a); }));
        QCOMPARE(store->loadAll()->at(0).userEdited, false);
        QVERIFY(write(*store, [a](DBHandle& db) { return db.updateText(a.id, QStringLiteral("as it was meant")); }));
        QCOMPARE(store->loadAll()->at(0), a.editedTo(QStringLiteral("as it was meant")));
        // Inserting under an existing id replaces the whole row, so the user's mark set by the
        // edit goes back to false with the old text.
        QVERIFY(write(*store, [a](DBHandle& db) { return db.insert(a); }));
        QCOMPARE(store->loadAll()->at(0), a);
    }

    void roundTripsEveryFieldAndReplacesById()
    {
        auto store = ClipboardStore::open(path());
        // The time ends in 123 milliseconds to show that they survive storage as fractional
        // seconds in a REAL column. It also makes this entry newer than the next, and so first in
        // the loaded list.
        ClipboardEntry a = entry(QStringLiteral("nul\u0000inside 👩‍👩‍👧 and é"), 1'700'000'000'123,
            std::nullopt, QStringLiteral("Window\u0000 ✉"), true);
        ClipboardEntry b = entry(QStringLiteral(" spaced "), 1'700'000'000'000, QStringLiteral("org.example.app"));
        QVERIFY(write(*store, [a, b](DBHandle& db) -> DBHandle::Result {
            if (auto r = db.insert(a); !r)
                return r;
            return db.insert(b);
        }));
        auto loaded = store->loadAll();
        QVERIFY(loaded);
        QCOMPARE(*loaded, (QList<ClipboardEntry> { a, b }));
        // Cut at the embedded NUL, the text would be only 3 characters long.
        QCOMPARE(loaded->at(0).text.size(), a.text.size());

        // The same id with a field taken away: the replacement must clear the old window name, not
        // keep it. The count of 2 below shows that no row was added.
        ClipboardEntry replaced = a;
        replaced.text = QStringLiteral("again");
        replaced.windowName.reset();
        replaced.aiProcessed = false;
        QVERIFY(write(*store, [replaced](DBHandle& db) { return db.insert(replaced); }));
        QCOMPARE(store->loadAll()->at(0), replaced);
        QCOMPARE(store->loadAll()->size(), 2);
        RawDatabase check(path());
        QCOMPARE(check.column("SELECT id FROM entries ORDER BY created_at DESC"),
            QStringList(
                { a.id.toString(QUuid::WithoutBraces).toUpper(), b.id.toString(QUuid::WithoutBraces).toUpper() }));
    }

    void leavesOutUnreadableRows()
    {
        {
            // Opening and dropping a store leaves a file with the current table for the raw rows.
            auto store = ClipboardStore::open(path());
        }
        RawDatabase raw(path());
        // SQLite allows NULL in a TEXT primary key, so the row without an id goes in. Of these
        // five only the last two load: braces are refused, lower case is accepted.
        QCOMPARE(raw.exec("INSERT INTO entries (id, text, created_at) VALUES "
                          "('not-a-uuid', 'a', 1), "
                          "('{2F1B6C4E-0000-4000-8000-000000000001}', 'braces', 2), "
                          "(NULL, 'no id', 3), "
                          "('2F1B6C4E-0000-4000-8000-000000000004', 'kept', 4), "
                          "('2f1b6c4e-0000-4000-8000-000000000005', 'lower case', 5)"),
            SQLITE_OK);
        // NOT NULL keeps a NULL text out of this table; an older file could still hold one.
        QCOMPARE(raw.exec("CREATE TABLE loose AS SELECT * FROM entries; DROP TABLE entries;"
                          "ALTER TABLE loose RENAME TO entries;"
                          "INSERT INTO entries (id, text, created_at, ai_processed) VALUES "
                          "('2F1B6C4E-0000-4000-8000-000000000006', NULL, 6, 0)"),
            SQLITE_OK);
        // The copied table has lost its key, its NOT NULL rules and its defaults but still has
        // every column, so the store opens it and must leave out bad rows itself. The newer of the
        // two good rows, at 5, comes before the one at 4.
        auto store = ClipboardStore::open(path());
        const auto loaded = store->loadAll();
        QVERIFY(loaded);
        QStringList texts;
        for (const auto& e : *loaded)
            texts << e.text;
        QCOMPARE(texts, QStringList({ "lower case", "kept" }));
    }

    void aFailedWorkLeavesNothing()
    {
        test::LogCapture log(QStringLiteral("clipboard-store"));
        auto store = ClipboardStore::open(path());
        const ClipboardEntry e = entry(QStringLiteral("x"));
        // An update of a missing row fails with 12 and takes the insert before it along.
        QVERIFY(!write(*store, [e](DBHandle& db) -> DBHandle::Result {
            if (auto r = db.insert(e); !r)
                return r;
            return db.updateText(QUuid::createUuid(), QStringLiteral("y"));
        }));
        QCOMPARE(store->loadAll()->size(), 0);
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { "write failed: update history text failed: no such entry (code 12)" });

        QVERIFY(write(*store, [e](DBHandle& db) { return db.insert(e); }));
        QVERIFY(write(*store, [e](DBHandle& db) { return db.updateText(e.id, e.text); })); // same text: a change
        // Unlike an update, deleting an id that is not there counts as success.
        QVERIFY(write(*store, [](DBHandle& db) { return db.deleteEntry(QUuid::createUuid()); }));
        QVERIFY(!write(*store, [](DBHandle& db) { return db.execute("NOT SQL", QStringLiteral("broken")); }));
        // The entry inserted above outlives both the delete of another id and the failed
        // statement.
        QCOMPARE(store->loadAll()->size(), 1);
        QVERIFY(write(*store, [](DBHandle& db) { return db.deleteAll(); }));
        QCOMPARE(store->loadAll()->size(), 0);
    }

    void anotherConnectionsLockFailsAWriteAtOnce()
    {
        test::LogCapture log(QStringLiteral("clipboard-store"));
        auto store = ClipboardStore::open(path());
        RawDatabase other(path());
        QCOMPARE(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        QElapsedTimer timer;
        timer.start();
        const ClipboardEntry e = entry(QStringLiteral("x"));
        // The lock belongs to a connection in this same process, and waiting for it could not end,
        // since the COMMIT that frees it comes later on this thread. The write fails with
        // SQLITE_BUSY, 5, already when its transaction begins.
        QVERIFY(!write(*store, [e](DBHandle& db) { return db.insert(e); }));
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { "write failed: begin transaction failed: database is locked (code 5)" });
        QCOMPARE(other.exec("COMMIT"), SQLITE_OK);
        // The same write now succeeds, so the failed one left the store usable.
        QVERIFY(write(*store, [e](DBHandle& db) { return db.insert(e); }));
    }

    // The database and the journal SQLite makes beside it hold the user's words: they are
    // the user's alone even when the process's umask would let others read them.
    void filesAreTheUsersAloneWhateverTheUmask()
    {
        // With this mask a file created as 0666 would end up 0644, readable by others, so the 0600
        // expected below cannot come from the umask.
        const mode_t saved = ::umask(022);
        auto store = ClipboardStore::open(path());
        const ClipboardEntry e = entry(QStringLiteral("private"));
        auto writing = store->write([e](DBHandle& db) { return db.insert(e); });
        // The result is kept and checked only after the umask is restored, because a failing
        // QVERIFY returns at once and would leave the changed mask to the rest of the process.
        const bool written = QCoro::waitFor(writing);
        ::umask(saved);
        QVERIFY(written);
        // The pattern also catches a journal beside the database. In the default mode SQLite
        // deletes it at commit, so only the database itself is required to be there.
        const QStringList files = QDir(m_dir.path()).entryList({ QStringLiteral("clipboard.sqlite*") }, QDir::Files);
        QVERIFY(files.contains(QStringLiteral("clipboard.sqlite")));
        for (const QString& name : files) {
            struct stat info { };
            QCOMPARE(::stat(QFile::encodeName(path(name)).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0600u);
        }
    }

    void aClosedOrUnopenableStoreIsEmptyAndRefusesWrites()
    {
        test::LogCapture log(QStringLiteral("clipboard-store"));
        // SQLite creates a missing file but not missing folders, so this fails with
        // SQLITE_CANTOPEN, 14. The caller still gets a store object, which loads as empty and
        // refuses writes.
        auto missing = ClipboardStore::open(m_dir.filePath(QStringLiteral("no/such/folder/clipboard.sqlite")));
        QVERIFY(!missing->isOpen());
        QCOMPARE(missing->loadAll().value(), QList<ClipboardEntry> {});
        // The work itself would succeed, so a false result can only come from the store's refusal.
        QVERIFY(!write(*missing, [](DBHandle&) { return DBHandle::Result {}; }));
        QCOMPARE(log.matching("sqlite3_open failed at").size(), 1);
        QVERIFY(log.matching("sqlite3_open failed at").first().endsWith("unable to open database file (code 14)"));
        QCOMPARE(log.matching("write failed: database is not open").size(), 1);

        auto store = ClipboardStore::open(path());
        auto pending = store->write([](DBHandle&) { return DBHandle::Result {}; });
        store->close(); // runs after the write queued before it
        QVERIFY(QCoro::waitFor(pending));
        QVERIFY(!write(*store, [](DBHandle&) { return DBHandle::Result {}; }));
    }

    void theLastShareOfAStoreIsDroppedOnTheCallersThread()
    {
        auto store = ClipboardStore::open(path());
        std::weak_ptr<ClipboardStore> weak = store;
        auto task = store->write([](DBHandle&) { return DBHandle::Result {}; });
        store.reset(); // only the queued block holds it now
        QVERIFY(QCoro::waitFor(task));
        // The queued write must have given up its share by the time the waiter resumes; a share
        // let go later would still be alive here.
        QVERIFY(weak.expired());
    }

    void aWriteWaitsWhileAnotherProgramHoldsTheFile_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("a read transaction") << QStringLiteral("read");
        QTest::newRow("a write transaction") << QStringLiteral("write");
    }
    void aWriteWaitsWhileAnotherProgramHoldsTheFile()
    {
        QFETCH(QString, held);
        // The store is opened first so that the table exists when the child reads or deletes from
        // it.
        auto store = ClipboardStore::open(path());
        QVERIFY(store->isOpen());
        QProcess holder;
        holder.setProgram(QCoreApplication::applicationFilePath());
        holder.setArguments({ QString::fromLatin1(metaObject()->className()), QStringLiteral("--hold"), held, path() });
        holder.start();
        QVERIFY(holder.waitForStarted());
        // The child prints this only once it has its lock, so the write below cannot slip in ahead
        // of it.
        QCOMPARE(nextLine(holder), QStringLiteral("held"));

        test::LogCapture log(QStringLiteral("clipboard-store"));
        const ClipboardEntry e = entry(QStringLiteral("written once the other program let go"));
        // Not awaited yet: this thread must stay free to tell the child to let go, or both sides
        // would wait for each other.
        auto pending = store->write([e](DBHandle& db) { return db.insert(e); });
        // The write has met the other program's lock and waits for it.
        QTRY_COMPARE(log.matching("waiting for another connection's lock on").size(), 1);
        // The newline ends the child's fgets. The bytes leave this process while nextLine waits
        // for the answer.
        holder.write("go\n");
        QCOMPARE(nextLine(holder), QStringLiteral("released"));
        QVERIFY(QCoro::waitFor(pending));
        // It may have ended while the write was awaited, when waitForFinished() says false.
        if (holder.state() != QProcess::NotRunning)
            QVERIFY(holder.waitForFinished());
        QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(holder.exitCode(), 0);
        QCOMPARE(log.matching("write failed"), QStringList {});
        QCOMPARE(RawDatabase(path()).column("SELECT text FROM entries"), QStringList { e.text });
    }

    void aKilledWriterLeavesEveryCommittedEntry()
    {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        // The folder's executable runs the class its first argument names.
        child.setArguments({ QString::fromLatin1(metaObject()->className()), QStringLiteral("--writer"), path() });
        child.start();
        QVERIFY(child.waitForStarted());
        QStringList committed;
        // Waits for 200 ids, so the kill strikes a writer that is well under way, and stops early
        // if the child ends by itself.
        while (committed.size() < 200 && child.state() == QProcess::Running) {
            child.waitForReadyRead(10'000);
            while (child.canReadLine())
                committed << QString::fromUtf8(child.readLine()).trimmed();
        }
        child.kill(); // SIGKILL, in the middle of a later write
        QVERIFY(child.waitForFinished());
        // Picks up ids that were printed before the kill but not yet read. They stand for
        // committed rows as well and must be checked too.
        while (child.canReadLine())
            committed << QString::fromUtf8(child.readLine()).trimmed();
        QVERIFY(committed.size() >= 200);

        RawDatabase check(path());
        // If the kill left a journal behind, SQLite rolls the unfinished write back at this first
        // read.
        QCOMPARE(check.column("PRAGMA integrity_check"), QStringList { "ok" });
        // Checked in one direction only, because the child may die after a commit and before
        // printing its id, which leaves a stored row that was never reported.
        const QStringList stored = check.column("SELECT id FROM entries");
        for (const QString& id : std::as_const(committed))
            QVERIFY2(stored.contains(id), qPrintable(id));
    }
};

static int runTest(int argc, char** argv)
{
    // Needed by the child modes as well as the tests, since the writer waits for its tasks in an
    // event loop.
    QCoreApplication app(argc, argv);
    // The class name the parent passes first is already gone here, so the writer sees three
    // arguments: program, mode and path. The child modes must be handled before qExec, which would
    // take their arguments for its own options.
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && qstrcmp(argv[1], "--hold") == 0)
        return runHolder(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    tst_ClipboardStore test;
    return QTest::qExec(&test, argc, argv);
}
QUORVIK_TEST_CUSTOM_MAIN(tst_ClipboardStore, runTest)

} // namespace ClipboardStoreTests

#include "tst_ClipboardStore.moc"

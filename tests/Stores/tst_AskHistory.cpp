/*
 * Runs AskHistory against real SQLite files, one per user name, and checks that the list in memory
 * and the rows on disk agree. switchTo() attaches a user's file and loads it, add() is a task to
 * wait for, and record() shows its end through entriesChanged. New entries go to the front as they
 * arrive, while a load orders them by stored time, so several tests attach the same user again to
 * compare the two. A separate SQLite connection counts rows or holds a lock.
 */
#include "Stores/AskHistory.h"

#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

namespace AskHistoryTests {

using namespace quorvik;

namespace {

// Counts through a connection of its own, so it sees what has been committed to the file and not
// what the history holds in memory.
int rowCount(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ask_entries", -1, &statement, nullptr);
    // COUNT(*) gives exactly one row, even for an empty table, so a single step is enough.
    sqlite3_step(statement);
    const int n = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return n;
}

} // namespace

class tst_AskHistory : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    qint64 m_nowMs = 1'700'000'000'000;
    QString path(const QString& user) const { return m_dir->filePath(user + QStringLiteral(".sqlite")); }

    // The clock moves on by a millisecond at each call, which gives recorded entries distinct,
    // rising times unless a test turns it back. Both lambdas use this object, so a history must
    // not outlive it.
    std::unique_ptr<AskHistory> makeHistory(qint64 max)
    {
        return std::make_unique<AskHistory>(
            max, [this](const QString& user) { return path(user); },
            [this] { return QDateTime::fromMSecsSinceEpoch(m_nowMs++, Qt::UTC); });
    }
    // wait() reports only signals that arrive while it runs, so this relies on record() finishing
    // on a later turn of the event loop and not inside the call.
    static void recordAndWait(AskHistory& history, const QString& question, const AssistantResult& result)
    {
        QSignalSpy changed(&history, &AskHistory::entriesChanged);
        history.record(question, result);
        QVERIFY(changed.wait());
    }

private slots:
    // A new folder for each test lets them reuse the user name "u" and still start empty.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void recordsAnswersAndActionsAtTheFront()
    {
        auto history = makeHistory(500);
        history->switchTo(QStringLiteral("u"));
        const AssistantSource source { QStringLiteral("S"), QUrl(QStringLiteral("https://s.example/")) };
        recordAndWait(*history, QStringLiteral("q1"), AssistantResult::answer(QStringLiteral("a1"), { source }));
        m_nowMs -= 100'000; // the clock went back: still the front until reloaded
        recordAndWait(*history, QStringLiteral("q2"),
            AssistantResult::action(QStringLiteral("done"), QUrl(QStringLiteral("https://act.example/"))));
        const auto entries = history->entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].question, QStringLiteral("q2"));
        QCOMPARE(entries[0].kind, AskHistoryEntry::Kind::action);
        QCOMPARE(entries[0].sources, QList<AssistantSource> {});
        QCOMPARE(entries[0].actionURL, QUrl(QStringLiteral("https://act.example/")));
        QCOMPARE(entries[1].kind, AskHistoryEntry::Kind::answer);
        QCOMPARE(entries[1].sources, QList<AssistantSource> { source });
        QCOMPARE(entries[1].actionURL, std::nullopt);

        // Starts after the first attach, so it catches the log line of the reload alone.
        test::LogCapture log(QStringLiteral("ask-history"));
        history->switchTo(QStringLiteral("u"));
        // The reload sorts by time: q2 was stamped about 100 seconds before q1 and now comes
        // second.
        QCOMPARE(history->entries()[0].question, QStringLiteral("q1"));
        QCOMPARE(log.lines(), QStringList { "Loaded 2 Ask history entries" });
    }

    void keepsTheLimitInMemoryAndOnDisk()
    {
        auto history = makeHistory(5);
        history->switchTo(QStringLiteral("u"));
        // The entries share one timestamp, so only the order of insertion can rank them. Of q0 to
        // q6 with a limit of 5, q0 and q1 are dropped and q6 leads.
        for (int i = 0; i < 7; ++i)
            QVERIFY(QCoro::waitFor(history->add(AskHistoryEntry::fromResult(QStringLiteral("q%1").arg(i),
                AssistantResult::answer(QStringLiteral("a")), QDateTime::fromMSecsSinceEpoch(1'000, Qt::UTC)))));
        QCOMPARE(history->entries().size(), 5);
        QCOMPARE(history->entries().first().question, QStringLiteral("q6"));
        QCOMPARE(history->entries().last().question, QStringLiteral("q2"));
        QCOMPARE(rowCount(path(QStringLiteral("u"))), 5);
        history->switchTo(QStringLiteral("u"));
        QCOMPARE(history->entries().first().question, QStringLiteral("q6")); // equal times: latest insert first
        QCOMPARE(history->entries().last().question, QStringLiteral("q2"));
    }

    void signedOutOrSwitchedAwayChangesNothing()
    {
        auto history = makeHistory(500);
        test::LogCapture log(QStringLiteral("ask-history"));
        // With no user attached the add reports false and logs the loss, and nothing is held back
        // for a later sign-in.
        QVERIFY(!QCoro::waitFor(history->add(AskHistoryEntry::fromResult(
            QStringLiteral("q"), AssistantResult::answer(QStringLiteral("a")), QDateTime::currentDateTimeUtc()))));
        QCOMPARE(
            log.lines(LogSeverity::error), QStringList { "Ask history add with no attached store — dropping entry" });

        history->switchTo(QStringLiteral("old"));
        // A QCoro task starts running at the call, so this write is under way for the old user
        // before the switch, though its end has not been seen yet.
        auto pending = history->add(AskHistoryEntry::fromResult(
            QStringLiteral("late"), AssistantResult::answer(QStringLiteral("a")), QDateTime::currentDateTimeUtc()));
        history->switchTo(QStringLiteral("new"));
        // The result is true because the row did reach the old user's file; the new user's list
        // must stay empty regardless.
        QVERIFY(QCoro::waitFor(pending));
        QVERIFY(history->entries().isEmpty());
        QCOMPARE(rowCount(path(QStringLiteral("old"))), 1);

        history->switchTo(std::nullopt);
        QVERIFY(history->entries().isEmpty());
        QVERIFY(log.lines().contains("Ask history detached (signed out)"));
    }

    void deletesAndClears()
    {
        auto history = makeHistory(500);
        history->switchTo(QStringLiteral("u"));
        recordAndWait(*history, QStringLiteral("a"), AssistantResult::answer(QStringLiteral("x")));
        recordAndWait(*history, QStringLiteral("b"), AssistantResult::answer(QStringLiteral("y")));
        // An id that no entry has is no error and leaves the list alone.
        QCoro::waitFor(history->deleteEntry(QUuid::createUuid()));
        QCOMPARE(history->entries().size(), 2);
        QCoro::waitFor(history->deleteEntry(history->entries().first().id));
        QCOMPARE(history->entries().size(), 1);
        QCoro::waitFor(history->clearAll());
        QVERIFY(history->entries().isEmpty());
        QCOMPARE(rowCount(path(QStringLiteral("u"))), 0);
    }

    void aFailedClearKeepsTheList()
    {
        auto history = makeHistory(500);
        history->switchTo(QStringLiteral("u"));
        recordAndWait(*history, QStringLiteral("a"), AssistantResult::answer(QStringLiteral("x")));
        sqlite3* other = nullptr;
        sqlite3_open(QFile::encodeName(path(QStringLiteral("u"))).constData(), &other);
        // BEGIN IMMEDIATE takes the file's write lock for this connection, so the history's own
        // write fails until the rollback below.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QCoro::waitFor(history->clearAll());
        // The list is emptied only after the rows are gone; otherwise the entry would vanish here
        // and return at the next load.
        QCOMPARE(history->entries().size(), 1);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AskHistory)

} // namespace AskHistoryTests

#include "tst_AskHistory.moc"

/*
 * Tests the SQLite store below the Ask history: what survives a round trip, how damaged rows are
 * treated, the order used for loading and trimming, and rollback. Reads go through loadAll(),
 * which takes a limit. Changes are passed to write() as a function working on an AskHistoryDB, and
 * the whole function stands or falls as one transaction. The tests share one path, which is
 * deleted after each, so a store has to be closed before its test ends.
 */
#include "Stores/AskHistoryStore.h"

#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

namespace AskHistoryStoreTests {

using namespace quorvik;

namespace {

// The answer is derived from the question, "a x" for "x", so entries with different questions
// differ in both texts.
AskHistoryEntry entry(QString question, qint64 msecs)
{
    return AskHistoryEntry::fromResult(question, AssistantResult::answer(QStringLiteral("a ") + question),
        QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
}

// Blocks until the work has run and gives true if it succeeded; the reason for a failure is found
// only in the log.
bool write(AskHistoryStore& store, AskHistoryStore::Work work)
{
    return QCoro::waitFor(store.write(std::move(work)));
}

QStringList questions(const QList<AskHistoryEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.question;
    return out;
}

} // namespace

class tst_AskHistoryStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("ask_history.sqlite")); }

private slots:
    // The folder lives as long as the test object, so without this the next test would open the
    // rows of the previous one.
    void cleanup() { QFile::remove(path()); }

    void roundTripsAnswersAndActions()
    {
        auto store = AskHistoryStore::open(path());
        QVERIFY(store->isOpen());
        const QList<AssistantSource> sources {
            { QStringLiteral("One"), QUrl(QStringLiteral("https://one.example/a?b=c")) },
            { QStringLiteral("Two 🚀"), QUrl(QStringLiteral("https://two.example/")) },
        };
        // QStringLiteral keeps the characters after the NUL, since it knows its length. The store
        // must therefore write and read text by length, or the question would come back as "q".
        const auto answer = AskHistoryEntry::fromResult(QStringLiteral("q\u0000 with nul"),
            AssistantResult::answer(QStringLiteral("ans 👍"), sources), QDateTime::fromMSecsSinceEpoch(2'000, Qt::UTC));
        const auto action = AskHistoryEntry::fromResult(QStringLiteral("open it"),
            AssistantResult::action(QStringLiteral("Opening"), QUrl(QStringLiteral("https://act.example/x"))),
            QDateTime::fromMSecsSinceEpoch(1'000, Qt::UTC));
        QVERIFY(write(*store, [=](AskHistoryDB& db) -> AskHistoryDB::Result {
            // Returning the failed result at once ends the work, so the second insert is not tried
            // after a failed first.
            if (auto r = db.insert(answer); !r)
                return r;
            return db.insert(action);
        }));
        // Newest first: the answer at 2000 ms comes before the action at 1000 ms.
        QCOMPARE(store->loadAll(500), (QList<AskHistoryEntry> { answer, action }));
        QCOMPARE(store->loadAll(0), QList<AskHistoryEntry> {});
        // A negative limit means no limit, as in SQL, whereas 0 gives nothing.
        QCOMPARE(store->loadAll(-1).size(), 2);
        QCOMPARE(store->loadAll(1).size(), 1);
    }

    void badFieldsEmptyOnlyThemselvesBadRowsGo()
    {
        {
            // Opening creates the schema. The store is closed again before the raw connection
            // inserts rows that the store itself would not write.
            auto store = AskHistoryStore::open(path());
        }
        sqlite3* raw = nullptr;
        sqlite3_open(QFile::encodeName(path()).constData(), &raw);
        // The times fall from 9 to 4, so the rows load in the order written here and can be
        // checked by index.
        const char* rows
            = "INSERT INTO ask_entries (id, created_at, question, answer, kind, sources_json, action_url) "
              "VALUES "
              "('2F1B6C4E-0000-4000-8000-000000000001', 9, 'bad json', 'a', 'answer', '[{', NULL), "
              "('2F1B6C4E-0000-4000-8000-000000000002', 8, 'no url key', 'a', 'answer', "
              "'[{\"title\":\"t\"}]', NULL), "
              "('2F1B6C4E-0000-4000-8000-000000000003', 7, 'bad url', 'a', 'action', '[]', 'ht tp://x y'), "
              "('2F1B6C4E-0000-4000-8000-000000000004', 6, 'unknown kind', 'a', 'Answer', '[]', NULL), "
              "('not a uuid', 5, 'bad id', 'a', 'answer', '[]', NULL), "
              "('2F1B6C4E-0000-4000-8000-000000000006', 4, 'good', 'a', 'answer', "
              "'[{\"title\":\" padded \",\"url\":\"https://ok.example/\",\"extra\":1}]', NULL)";
        QCOMPARE(sqlite3_exec(raw, rows, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);

        auto store = AskHistoryStore::open(path());
        const auto loaded = store->loadAll(500);
        // Of six rows four remain: "Answer" with a capital is no known kind, and a row whose id
        // can't be parsed has no identity to load under.
        QCOMPARE(questions(loaded), QStringList({ "bad json", "no url key", "bad url", "good" }));
        QCOMPARE(loaded[0].sources, QList<AssistantSource> {});
        // A source without a URL is left out, but its entry stays.
        QCOMPARE(loaded[1].sources, QList<AssistantSource> {});
        QCOMPARE(loaded[2].kind, AskHistoryEntry::Kind::action);
        // A URL that does not parse becomes no URL, while the kind remains action.
        QCOMPARE(loaded[2].actionURL, std::nullopt);
        // The title loses its surrounding spaces and the unknown key is ignored.
        QCOMPARE(loaded[3].sources,
            (QList<AssistantSource> { { QStringLiteral("padded"), QUrl(QStringLiteral("https://ok.example/")) } }));
    }

    void trimKeepsTheNewestWithEqualTimesByInsertion()
    {
        auto store = AskHistoryStore::open(path());
        // Three at one time, then a re-insert of the first, which makes it the latest.
        const auto a = entry(QStringLiteral("a"), 5'000);
        const auto b = entry(QStringLiteral("b"), 5'000);
        const auto c = entry(QStringLiteral("c"), 5'000);
        const auto old = entry(QStringLiteral("old"), 1'000);
        QVERIFY(write(*store, [=](AskHistoryDB& db) -> AskHistoryDB::Result {
            for (const auto& e : { old, a, b, c })
                if (auto r = db.insert(e); !r)
                    return r;
            return {};
        }));
        // Time decides first, which puts "old" last. Among the three equal times the latest insert
        // leads.
        QCOMPARE(questions(store->loadAll(10)), QStringList({ "c", "b", "a", "old" }));
        QVERIFY(write(*store, [=](AskHistoryDB& db) { return db.insert(a); }));
        QCOMPARE(questions(store->loadAll(10)), QStringList({ "a", "c", "b", "old" }));
        // Trimming has to rank rows just as loading does: of a, c, b and old it keeps a and c.
        // With another order for equal times it could remove the entry shown first.
        QVERIFY(write(*store, [](AskHistoryDB& db) { return db.trimToLast(2); }));
        QCOMPARE(questions(store->loadAll(10)), QStringList({ "a", "c" }));
    }

    void aFailingTrimRollsBackItsInsert()
    {
        test::LogCapture log(QStringLiteral("ask-history-store"));
        auto store = AskHistoryStore::open(path());
        const auto e = entry(QStringLiteral("x"), 1'000);
        // The insert succeeds, then dropping a table that does not exist fails. The whole write
        // reports false, and the insert must be undone with it.
        QVERIFY(!write(*store, [=](AskHistoryDB& db) -> AskHistoryDB::Result {
            if (auto r = db.insert(e); !r)
                return r;
            return db.execute("DROP TABLE nothing_here", QStringLiteral("trim ask history"));
        }));
        QCOMPARE(store->loadAll(10).size(), 0);
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { "write failed: trim ask history failed: no such table: nothing_here (code 1)" });
        // The store still takes writes after the rollback, and deleting an unknown id or from an
        // empty table counts as success.
        QVERIFY(write(*store, [](AskHistoryDB& db) { return db.deleteEntry(QUuid::createUuid()); }));
        QVERIFY(write(*store, [](AskHistoryDB& db) { return db.deleteAll(); }));
    }

    void anUnreadableFileLoadsEmptyAndLogs()
    {
        QFile garbage(path());
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // These bytes lack SQLite's file header. SQLite does not look at the content until the
        // first statement runs, so the error shows up at the schema step.
        garbage.write(QByteArray(4096, '\x5a'));
        garbage.close();
        test::LogCapture log(QStringLiteral("ask-history-store"));
        auto store = AskHistoryStore::open(path());
        QCOMPARE(store->loadAll(500), QList<AskHistoryEntry> {});
        QCOMPARE(log.matching("schema init failed: file is not a database (code 26)").size(), 1);
        // The load logs its own failure and gives an empty list, so a caller can't tell a broken
        // file from an empty one by the list alone.
        QCOMPARE(log.matching("load failed: prepare ask load failed: file is not a database (code 26)").size(), 1);
        // Writing to the unreadable file fails as well, even for a delete that would have nothing
        // to remove.
        QVERIFY(!write(*store, [](AskHistoryDB& db) { return db.deleteAll(); }));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AskHistoryStore)

} // namespace AskHistoryStoreTests

#include "tst_AskHistoryStore.moc"

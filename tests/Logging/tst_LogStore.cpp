/*
 * Checks how log lines are formatted, stored and read back. Logger writes to the process-wide
 * LogStore::shared(), so the test that goes through it reads only what came after a sequence
 * number noted beforehand. The tests of thread IDs, the size bound and concurrent writers fill a
 * store of their own, where sequence numbers and counts are predictable. The filling of
 * placeholders is tested without a store.
 */
#include "Logging/LogStore.h"
#include "Logging/Logger.h"

#include "support/TestEntry.h"

#include <QTest>

#include <thread>
#include <unistd.h>
#include <vector>

namespace LogStoreTests {

using namespace quorvik;

class tst_LogStore : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this once before the first test. It keeps log lines out of the test output.
    void initTestCase() { Logger::setStderrEnabled(false); }

    void privateValuesNeverReachTheStore()
    {
        // The shared store may already hold lines, so the size check counts only those after this
        // sequence number.
        const std::uint64_t before = LogStore::shared().lastSequence();
        Logger log(QStringLiteral("paste"));
        log.info("Pasted %1 chars into %2: %3", 42, QStringLiteral("com.example.editor"),
            Private(QStringLiteral("my secret text")));
        const QVector<LogRecord> entries = LogStore::shared().entries(before);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].category, QStringLiteral("paste"));
        QCOMPARE(entries[0].severity, LogSeverity::info);
        QCOMPARE(entries[0].message, QStringLiteral("Pasted 42 chars into com.example.editor: <private>"));
        QVERIFY(entries[0].time.isValid());
    }

    // Each line names the thread that wrote it, so lines of two threads tell apart.
    void linesCarryTheirThread()
    {
        LogStore store;
        store.append(LogSeverity::info, QStringLiteral("t"), QStringLiteral("main"));
        std::uint64_t workerID = 0;
        std::thread worker([&] {
            // Must be read on the worker itself, since gettid names the calling thread. The join
            // below makes the value safe to read and fixes the order of the two lines.
            workerID = static_cast<std::uint64_t>(::gettid());
            store.append(LogSeverity::info, QStringLiteral("t"), QStringLiteral("worker"));
        });
        worker.join();
        const QVector<LogRecord> all = store.entries();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].threadID, static_cast<std::uint64_t>(::gettid()));
        QCOMPARE(all[1].threadID, workerID);
        QVERIFY(all[0].threadID != all[1].threadID);
    }

    void fill_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in order") << "%1 and %2" << QStringList { "a", "b" } << "a and b";
        // Filling is a single pass. Chained QString::arg calls would put %2 in first, then replace
        // it too and give "x x".
        QTest::newRow("value holding a marker is not expanded") << "%1 %2" << QStringList { "%2", "x" } << "%2 x";
        // Reading only one digit would take %1 followed by a 0 and give "10".
        QTest::newRow("two-digit index") << "%10" << QStringList { "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten" }
                                         << "ten";
        QTest::newRow("missing argument stays") << "%1 %3" << QStringList { "a" } << "a %3";
        QTest::newRow("percent sign") << "100% done" << QStringList {} << "100% done";
        QTest::newRow("timing line") << QString::fromUtf8("\u23f1 paste %1ms") << QStringList { "12" }
                                     << QString::fromUtf8("\u23f1 paste 12ms");
    }
    void fill()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QCOMPARE(Logger::fill(format, args), expected);
    }

    void boundKeepsTheNewest()
    {
        LogStore store(3);
        for (int i = 1; i <= 5; ++i)
            store.append(LogSeverity::debug, QStringLiteral("t"), QString::number(i));
        const QVector<LogRecord> all = store.entries();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.front().message, QStringLiteral("3"));
        QCOMPARE(all.back().message, QStringLiteral("5"));
        QCOMPARE(all.back().sequence, 5u);
        // Reading on from a sequence that was dropped returns what is left after it.
        QCOMPARE(store.entries(1).size(), 3);
        QCOMPARE(store.entries(4).size(), 1);
        QCOMPARE(store.entries(5).size(), 0);
    }

    void concurrentWritersLoseNothingWithinTheBound()
    {
        // Eight threads write 2,000 lines each, 16,000 in all, well under the bound, so a missing
        // line cannot be blamed on dropping.
        LogStore store(100000);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&store] {
                for (int i = 0; i < 2000; ++i)
                    store.append(LogSeverity::info, QStringLiteral("t"), QStringLiteral("m"));
            });
        for (auto& thread : threads)
            thread.join();
        const QVector<LogRecord> all = store.entries();
        QCOMPARE(all.size(), 16000);
        // A step of exactly one between neighbours rules out duplicates and gaps, and shows that
        // lines are stored in the order of their numbers.
        for (qsizetype i = 1; i < all.size(); ++i)
            QCOMPARE(all[i].sequence, all[i - 1].sequence + 1);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LogStore)

} // namespace LogStoreTests

#include "tst_LogStore.moc"

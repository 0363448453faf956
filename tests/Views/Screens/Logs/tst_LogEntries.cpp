/*
 * Checks how log lines become what the Logs screen lists. Hand-made entries go through the window
 * step, which sorts them, gives each an id and tallies levels and categories, and through the
 * filter that decides which entries match. The last tests work on the store side: severities are
 * mapped to levels, and a line appended to a store is read back as an entry with the process's own
 * details. The ids are built from time, category and message, so the text form of the time is
 * tested by itself first.
 */
#include "Logging/Logger.h"
#include "Views/Screens/Logs/LogEntry.h"
#include "Views/Screens/Logs/LogStoreSource.h"

#include "LogLines.h"
#include "support/TestEntry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

namespace LogEntriesTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Ids carry time, category and message, so comparing this list checks order and numbering at once.
QStringList ids(const QVector<LogEntry>& entries)
{
    QStringList out;
    for (const LogEntry& e : entries)
        out << e.id;
    return out;
}

} // namespace

class tst_LogEntries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Logger::setStderrEnabled(false); }

    // The shortest text that reads back as the same double, never an exponent.
    void idTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole second") << qint64(1765000000000) << "1765000000.0";
        // 1765000000250 ms are 1765000000.25 s: trailing zeros are dropped, but a whole second
        // keeps its .0, as the epoch row shows too.
        QTest::newRow("quarter") << qint64(1765000000250) << "1765000000.25";
        QTest::newRow("one millisecond") << qint64(1765000000001) << "1765000000.001";
        QTest::newRow("epoch") << qint64(0) << "0.0";
        // One millisecond before the year 2001 in UTC; the count still runs from 1970.
        QTest::newRow("before 2001") << qint64(978307199999) << "978307199.999";
    }
    void idTime()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, expected);
        QCOMPARE(LogEntries::idTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)), expected);
    }

    // Newest first; one instant keeps the written order; repeats get #1, #2.
    void window()
    {
        // Four lines share the first instant, and three of them are equal in category and message
        // too. The line at 1000 ms has the same words but another time, so its id needs no number.
        const QVector<LogEntry> written { logLine(0, "a", "same"), logLine(0, "a", "same"), logLine(500, "b", "later"),
            logLine(0, "a", "other"), logLine(0, "a", "same"), logLine(1000, "a", "same") };
        const LogWindow w = LogEntries::window(written);
        // The third repeat is #2 although the line "other" stands between: repeats are counted per
        // id, not per run of neighbours. Numbers follow the written order, while the list as a
        // whole runs from newest to oldest.
        QCOMPARE(ids(w.entries),
            (QStringList { "1765000001.0|a|same", "1765000000.5|b|later", "1765000000.0|a|same",
                "1765000000.0|a|same#1", "1765000000.0|a|other", "1765000000.0|a|same#2" }));
        QVERIFY(!w.failure);
    }

    void tallies()
    {
        const QString high = QString(QChar(0xFF5E)); // a basic-plane character after the surrogates
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        // Two errors and four info lines, with paste used twice: the counts must come to 4 and 2,
        // and paste must be listed once.
        const QVector<LogEntry> written { logLine(0, "paste", "x", LogLevel::err), logLine(1, "Zeta", "x"),
            logLine(2, emoji, "x"), logLine(3, high, "x"), logLine(4, "paste", "y"),
            logLine(5, "auth", "z", LogLevel::err) };
        const LogWindow w = LogEntries::window(written);
        QCOMPARE(w.levelCounts, (std::array<int, 4> { 4, 0, 0, 2 }));
        // By code point: capitals before small letters, U+FF5E before U+1F600.
        QCOMPARE(w.categories, (QStringList { "Zeta", "auth", "paste", high, emoji }));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("level"); // -1: none
        QTest::addColumn<QString>("tag"); // empty: none
        QTest::addColumn<bool>("matches");
        QTest::newRow("nothing set") << "" << -1 << "" << true;
        // Query rows leave level and tag unset, so the text search alone decides them.
        QTest::newRow("message, any case") << "PASTED" << -1 << "" << true;
        QTest::newRow("category") << "past" << -1 << "" << true;
        QTest::newRow("subsystem") << "quorvik.MAC" << -1 << "" << true;
        QTest::newRow("sender") << "vik-bin" << -1 << "" << true;
        QTest::newRow("time is not searched") << "1765000000" << -1 << "" << false;
        QTest::newRow("level is not searched") << "err" << -1 << "" << false;
        QTest::newRow("no field") << "nowhere" << -1 << "" << false;
        QTest::newRow("level") << "" << int(LogLevel::err) << "" << true;
        QTest::newRow("other level") << "" << int(LogLevel::info) << "" << false;
        QTest::newRow("tag exactly") << "" << -1 << "paste" << true;
        // The tag must equal the category exactly, unlike the query, which ignores case.
        QTest::newRow("tag in another case") << "" << -1 << "Paste" << false;
        QTest::newRow("all three") << "chars" << int(LogLevel::err) << "paste" << true;
    }
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(int, level);
        QFETCH(QString, tag);
        QFETCH(bool, matches);
        // The sender is changed from the helper's default so that "vik-bin" occurs in that field
        // and in no other.
        LogEntry e = logLine(0, "paste", "Pasted 12 chars", LogLevel::err);
        e.sender = QStringLiteral("quorvik-bin");
        LogEntries::Filter f;
        // -1 and the empty tag leave the filter's fields unset, which is different from asking for
        // level 0 or an empty category.
        if (level >= 0)
            f.level = static_cast<LogLevel>(level);
        if (!tag.isEmpty())
            f.tag = tag;
        f.query = query;
        QCOMPARE(f.matches(e), matches);
    }

    void levels_data()
    {
        QTest::addColumn<LogSeverity>("severity");
        QTest::addColumn<LogLevel>("level");
        // Five severities fold into two levels: the first three become info, the last two err.
        QTest::newRow("debug") << LogSeverity::debug << LogLevel::info;
        QTest::newRow("info") << LogSeverity::info << LogLevel::info;
        QTest::newRow("notice") << LogSeverity::notice << LogLevel::info;
        QTest::newRow("error") << LogSeverity::error << LogLevel::err;
        QTest::newRow("fault") << LogSeverity::fault << LogLevel::err;
    }
    void levels()
    {
        QFETCH(LogSeverity, severity);
        QFETCH(LogLevel, level);
        QCOMPARE(LogStoreSource::level(severity), level);
    }

    // The store's lines of the window, as this process wrote them.
    void storeLines()
    {
        LogStore store;
        store.append(LogSeverity::error, QStringLiteral("paste"), QStringLiteral("first"));
        // One second ahead of now, so the line just appended lies before the window and the first
        // read succeeds with an empty list.
        const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(1);
        LogStoreSource source(store);
        QVERIFY(source.read(since)->isEmpty());
        // Moves the start to 59 seconds before now, which takes the line in.
        const auto lines = source.read(since.addSecs(-60));
        // The result may hold an error instead of lines, so it is checked before it is
        // dereferenced.
        QVERIFY(lines);
        QCOMPARE(lines->size(), 1);
        const LogEntry& e = lines->first();
        QCOMPARE(e.message, QStringLiteral("first"));
        QCOMPARE(e.category, QStringLiteral("paste"));
        QCOMPARE(e.level, LogLevel::err);
        QCOMPARE(e.subsystem, QStringLiteral("com.quorvik.mac"));
        // The cast gives both sides one type, which QCOMPARE asks for.
        QCOMPARE(e.processID, static_cast<std::int32_t>(QCoreApplication::applicationPid()));
        QCOMPARE(e.sender, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QVERIFY(e.threadID != 0);
    }
};

QUORVIK_TEST_MAIN(tst_LogEntries)

} // namespace LogEntriesTests

#include "tst_LogEntries.moc"

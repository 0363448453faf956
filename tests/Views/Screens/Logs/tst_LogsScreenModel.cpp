/*
 * Drives a LogsScreenModel through its public calls and checks the rows, filters, selection, texts
 * and commands that result. A test builds a Screen around scripted lines and calls open(), which
 * creates the model and waits for its first read. From then on it changes the source's answer,
 * fires the timer by hand and waits until no read is in flight before it compares the outcome. The
 * clock stands still at logT0 plus 30 s, so the start of the window is a fixed value. Reads run
 * off the test's thread, which is why the source guards its script with a mutex.
 */
#include "Logging/Logger.h"
#include "Views/Screens/Logs/LogsScreenModel.h"
#include "Views/Window/AppCommands.h"

#include "LogLines.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace LogsScreenModelTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The log as the test scripts it: each read gives the answer set at the moment it
// runs; a held read waits until released. Reads run on the model's queue.
class ScriptedLogSource final : public LogSource {
public:
    void answer(tl::expected<QVector<LogEntry>, QString> lines)
    {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(lines);
    }
    // Arms one hold: the read that takes it clears the flag, so call this before the tick or
    // reload that is to hang; later reads pass straight through.
    void holdNextRead()
    {
        std::lock_guard lock(m_mutex);
        m_holdNext = true;
    }
    // Call this after the held read has begun, which a test learns from reads(). An earlier
    // release is lost, because the read sets m_released back to false before it waits.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }
    // Counts reads begun, not finished, so a held read is already included. The counter is atomic,
    // so the test's thread can poll it without the mutex.
    int reads() const { return m_reads; }
    QDateTime lastSince() const
    {
        std::lock_guard lock(m_mutex);
        return m_since;
    }

    tl::expected<QVector<LogEntry>, QString> read(const QDateTime& since) override
    {
        // The mutex stays held from here to the wait or the return. Once a test sees the raised
        // count, its next answer() or release() therefore cannot get in before this read has
        // copied its answer and, if held, gone to sleep.
        std::unique_lock lock(m_mutex);
        ++m_reads;
        m_since = since;
        // Copied before the wait, so a held read returns the lines set when it began even if
        // answer() is called meanwhile. Copied after it, both reads in theNewerReadApplies would
        // bring the same four lines and there would be no stale result to drop.
        const auto answer = m_answer;
        if (std::exchange(m_holdNext, false)) {
            m_released = false;
            // Waiting gives up the mutex, which lets answer() and release() in; the predicate
            // covers spurious wake-ups.
            m_wake.wait(lock, [&] { return m_released; });
        }
        return answer;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    tl::expected<QVector<LogEntry>, QString> m_answer = QVector<LogEntry> {};
    bool m_holdNext = false;
    bool m_released = false;
    std::atomic<int> m_reads = 0;
    QDateTime m_since;
};

// Owns what the model is only lent. The model is declared last and so destroyed first, while the
// pasteboard and commands it holds pointers to still exist.
struct Screen {
    std::shared_ptr<ScriptedLogSource> source = std::make_shared<ScriptedLogSource>();
    FakePasteboard pasteboard;
    AppCommands commands;
    // Not owned: makeTimer hands the timer to its caller and keeps this pointer for firing ticks.
    // It is null until the timer is made, so tick() needs open() first.
    ManualContinuousTimer* timer = nullptr;
    std::unique_ptr<LogsScreenModel> model;

    // The answer is set before a model exists, because the first read starts without a tick as
    // soon as open() builds one.
    explicit Screen(QVector<LogEntry> lines = {}) { source->answer(std::move(lines)); }
    // Builds the model and waits for its first read.
    LogsScreenModel& open()
    {
        LogsScreenModel::Services inputs;
        inputs.source = source;
        inputs.pasteboard = &pasteboard;
        // A fixed clock, 30 s after logT0: lines at offsets of 0 to 5000 ms lie in the past and
        // well inside a ten-minute window.
        inputs.now = [] { return logT0.addSecs(30); };
        inputs.makeTimer = [this] {
            auto made = std::make_unique<ManualContinuousTimer>();
            timer = made.get();
            return made;
        };
        model = std::make_unique<LogsScreenModel>(std::move(inputs), WindowEnvironment({}, {}, &commands));
        settle();
        return *model;
    }
    // Every read started has been applied or dropped.
    void settle() const { QTRY_COMPARE(model->readsInFlight(), 0); }
    // Fires the timer once and waits until nothing is in flight; with the tail off no read starts
    // and the wait ends at once. While a read is held, call timer->elapse() by itself, since
    // settle() would run into its time limit.
    void tick() const
    {
        timer->elapse();
        settle();
    }
    // Messages from the top row down, newest first: the source answers oldest first and the table
    // shows the reverse.
    QStringList rowMessages() const
    {
        QStringList out;
        for (const LogEntry& e : model->rows()->entries())
            out << e.message;
        return out;
    }
    // One level pill flattened to label, count and active mark, so that a single comparison covers
    // it. Indexes run from 0 to 4: All, Info, Ok, Warn, Err.
    QStringList pill(int index) const
    {
        const LogFilterChoice p = model->levelPills().at(index);
        return { p.label, QString::number(p.count), p.active ? "active" : "" };
    }
    // Gives a list and not one label, because no chip is lit when the chosen tag has left the
    // window.
    QStringList activeChips() const
    {
        QStringList out;
        for (const LogFilterChoice& c : model->tagChips())
            if (c.active)
                out << c.label;
        return out;
    }
};

// Oldest first, one second apart: one err line and two at logLine's default level, which the pills
// count as Info. Tests rely on the positions; on screen the order is reversed, which leaves
// "Signed in" at index 1 either way.
const QVector<LogEntry> three { logLine(0, "paste", "Pasted 12 chars", LogLevel::err),
    logLine(1000, "auth", "Signed in"), logLine(2000, "paste", "Paste target found") };

} // namespace

class tst_LogsScreenModel : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test function, so the setting also covers the
    // errors that failuresLogOncePerText provokes.
    void initTestCase() { Logger::setStderrEnabled(false); }

    // One read at once, over the last ten minutes; then one a tick while tailing.
    void readsAtOnceThenEveryTickWhileTailing()
    {
        Screen s(three);
        LogsScreenModel& m = s.open();
        QCOMPARE(s.source->reads(), 1);
        // The clock is at 30 s and the window is 600 s long, so the read starts from logT0 - 570
        // s.
        QCOMPARE(s.source->lastSince(), logT0.addSecs(30 - 600));
        QCOMPARE(s.timer->interval, std::chrono::milliseconds(2000));
        QCOMPARE(s.rowMessages(), (QStringList { "Paste target found", "Signed in", "Pasted 12 chars" }));
        QCOMPARE(m.metaLines(), (QStringList { "live \u00b7 10m window", "tail \u00b7 on" }));
        s.tick();
        QCOMPARE(s.source->reads(), 2);
        m.setTailing(false);
        QCOMPARE(m.metaLines().at(1), QStringLiteral("tail \u00b7 paused"));
        // Pausing leaves the timer running and makes its ticks do nothing: after two of them the
        // count is still 2.
        s.tick();
        s.tick();
        QCOMPARE(s.source->reads(), 2);
        QVERIFY(s.timer->isActive());
        m.setTailing(true);
        s.tick();
        QCOMPARE(s.source->reads(), 3);
    }

    // A tick while a read runs starts none.
    void oneReadAtATime()
    {
        Screen s(three);
        s.open();
        // Read 1 was the opening one, so this holds read 2. The two ticks that find it in flight
        // are dropped, not queued, which is why the count is still 2 after the release.
        s.source->holdNextRead();
        s.timer->elapse();
        QTRY_COMPARE(s.source->reads(), 2);
        s.timer->elapse();
        s.timer->elapse();
        QCOMPARE(s.model->readsInFlight(), 1);
        s.source->release();
        s.settle();
        QCOMPARE(s.source->reads(), 2);
    }

    // Of two reads the newer applies: the older window, landing first, is dropped and
    // never replaces what is shown nor drops the selection.
    void theNewerReadApplies()
    {
        Screen s(three);
        LogsScreenModel& m = s.open();
        m.clickRow(m.entries().at(0).id); // "Paste target found"
        const QString selected = *m.selectedID();
        s.source->holdNextRead();
        s.source->answer(QVector<LogEntry> { logLine(0, "paste", "Pasted 12 chars", LogLevel::err) }); // older window
        s.timer->elapse();
        // Wait until the held read has begun and so taken the one-line answer; the four-line
        // answer set next then reaches the reload alone.
        QTRY_COMPARE(s.source->reads(), 2);
        s.source->answer(QVector<LogEntry>(three) << logLine(3000, "auth", "Token refreshed"));
        // Unlike a tick, reload() starts a read while another is in flight, which gives this test
        // its two overlapping results.
        m.reload();
        QStringList seen;
        connect(&m, &LogsScreenModel::changed, &m, [&] { seen << QString::number(m.entries().size()); });
        s.source->release();
        s.settle();
        // One change, with four entries. Had the older result been applied, the list would hold a
        // "1" as well, and the selected line, absent from that window, would have lost its
        // selection.
        QCOMPARE(seen, QStringList { "4" });
        QCOMPARE(s.rowMessages().first(), QStringLiteral("Token refreshed"));
        QCOMPARE(m.selectedID(), std::optional(selected));
        QVERIFY(m.hasSelection());
    }

    // A failing store logs each new failure text once, empties the table and says so.
    void failuresLogOncePerText()
    {
        Screen s(three);
        LogsScreenModel& m = s.open();
        m.clickRow(m.entries().at(1).id);
        LogCapture log(QStringLiteral("logs-ui"));
        s.source->answer(tl::unexpected(QStringLiteral("disk gone")));
        s.tick();
        s.tick();
        QCOMPARE(log.lines(LogSeverity::error), QStringList { "Log store read failed: disk gone" });
        QVERIFY(m.entries().isEmpty());
        // The selected row went with the emptied table, so its id must not linger.
        QVERIFY(!m.selectedID());
        QCOMPARE(m.metaLines().at(0), QStringLiteral("log store unavailable"));
        QVERIFY(m.emptyIsFailure());
        QCOMPARE(m.emptyTitle(), QStringLiteral("Couldn't read the system log store."));
        QCOMPARE(m.emptyDetail(), QStringLiteral("disk gone"));
        s.source->answer(tl::unexpected(QStringLiteral("permission denied")));
        s.tick();
        s.tick();
        QCOMPARE(log.lines(LogSeverity::error),
            (QStringList { "Log store read failed: disk gone", "Log store read failed: permission denied" }));
        // A good read clears the error, refills the table and logs nothing at error level, so the
        // captured count stays at 2.
        s.source->answer(three);
        s.tick();
        QVERIFY(!m.loadError());
        QCOMPARE(m.metaLines().at(0), QStringLiteral("live \u00b7 10m window"));
        QCOMPARE(m.entries().size(), 3);
        QCOMPARE(log.lines(LogSeverity::error).size(), 2);
    }

    // The counts are of every loaded entry, whatever the filters; one pill is lit.
    void pillsCountEveryEntry_data()
    {
        // 0 is All, 1 Info, 2 Ok, 3 Warn, 4 Err. Picking the lit level again returns to All, so {
        // 4, 4 } ends at 0, while All picked twice stays lit.
        QTest::addColumn<QList<int>>("picks"); // level pill indexes clicked in order
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("nothing") << QList<int> {} << "" << 0
                                 << QStringList { "Paste target found", "Signed in", "Pasted 12 chars" };
        QTest::newRow("err") << QList<int> { 4 } << "" << 4 << QStringList { "Pasted 12 chars" };
        QTest::newRow("err twice clears")
            << QList<int> { 4, 4 } << "" << 0 << QStringList { "Paste target found", "Signed in", "Pasted 12 chars" };
        QTest::newRow("ok matches nothing") << QList<int> { 2 } << "" << 2 << QStringList {};
        QTest::newRow("All clears") << QList<int> { 1, 0 } << "" << 0
                                    << QStringList { "Paste target found", "Signed in", "Pasted 12 chars" };
        QTest::newRow("All again changes nothing")
            << QList<int> { 0, 0 } << "" << 0 << QStringList { "Paste target found", "Signed in", "Pasted 12 chars" };
        // Matching ignores case and outer spaces, so this finds "Paste target found" and "Pasted
        // 12 chars".
        QTest::newRow("query") << QList<int> {} << "  PASTE " << 0
                               << QStringList { "Paste target found", "Pasted 12 chars" };
        QTest::newRow("spaces only") << QList<int> {} << "   " << 0
                                     << QStringList { "Paste target found", "Signed in", "Pasted 12 chars" };
        // The filters combine: Info leaves "Paste target found" and "Signed in", and "target" then
        // leaves the first.
        QTest::newRow("info and query") << QList<int> { 1 } << "target" << 1 << QStringList { "Paste target found" };
    }
    void pillsCountEveryEntry()
    {
        QFETCH(QList<int>, picks);
        QFETCH(QString, query);
        QFETCH(int, lit);
        QFETCH(QStringList, rows);
        Screen s(three);
        LogsScreenModel& m = s.open();
        for (const int pick : picks)
            m.pickLevel(pick);
        m.setQuery(query);
        // The query reads back just as it was set, spaces included; trimming affects the matching
        // alone.
        QCOMPARE(m.query(), query);
        QCOMPARE(s.rowMessages(), rows);
        const QStringList labels { "All", "Info", "Ok", "Warn", "Err" };
        const QList<int> counts { 3, 2, 0, 0, 1 };
        for (int i = 0; i < 5; ++i)
            QCOMPARE(s.pill(i), (QStringList { labels[i], QString::number(counts[i]), i == lit ? "active" : "" }));
        QCOMPARE(m.showsEmptyHint(), rows.isEmpty());
        // Three entries are loaded but hidden, so the text blames the filters. A window with
        // nothing in it has a text of its own, checked in emptyWindow.
        if (rows.isEmpty()) {
            QCOMPARE(m.emptyTitle(), QStringLiteral("No log entries match the current filters."));
            QCOMPARE(m.emptyDetail(), QString());
        }
    }

    // Tags: by code point, a toggle; a tag no longer loaded lights no chip.
    void tags()
    {
        Screen s(three);
        LogsScreenModel& m = s.open();
        QCOMPARE(s.activeChips(), QStringList { "all" });
        QCOMPARE(m.tagChips().size(), 3); // all, auth, paste
        m.pickTag(2);
        QCOMPARE(m.tagFilter(), std::optional(QStringLiteral("paste")));
        QCOMPARE(s.activeChips(), QStringList { "paste" });
        QCOMPARE(s.rowMessages(), (QStringList { "Paste target found", "Pasted 12 chars" }));
        // Two rows show under the tag, yet the All pill still says 3: a tag filter does not lower
        // the counts.
        QCOMPARE(s.pill(0).at(1), QStringLiteral("3"));
        m.pickTag(2);
        QVERIFY(!m.tagFilter());
        // Index 1 is auth. The next read brings no auth line and the filter stays set all the
        // same, so the table is empty until chip 0 clears it.
        m.pickTag(1);
        s.source->answer(QVector<LogEntry> { logLine(0, "paste", "x") });
        s.tick();
        QCOMPARE(m.tagFilter(), std::optional(QStringLiteral("auth")));
        QCOMPARE(s.activeChips(), QStringList {});
        QVERIFY(m.showsEmptyHint());
        m.pickTag(0);
        QCOMPARE(s.activeChips(), QStringList { "all" });
    }

    // What drops a selection, and what keeps it.
    void selection_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("kept");
        QTest::newRow("click again") << "click again" << false;
        QTest::newRow("close") << "close" << false;
        QTest::newRow("query that hides it") << "hide by query" << false;
        QTest::newRow("query that keeps it") << "keep by query" << true;
        QTest::newRow("level that hides it") << "hide by level" << false;
        QTest::newRow("reload that still has it") << "reload with it" << true;
        QTest::newRow("reload without it") << "reload without it" << false;
        QTest::newRow("tail off, ticks") << "tail off" << true;
    }
    void selection()
    {
        QFETCH(QString, step);
        QFETCH(bool, kept);
        Screen s(three);
        LogsScreenModel& m = s.open();
        // Taken before the step runs and used again after it, so an entry must keep its id from
        // one read to the next; "reload with it" depends on that.
        const QString id = m.entries().at(1).id; // "Signed in"
        m.clickRow(id);
        QVERIFY(m.hasSelection());
        QCOMPARE(m.detailMessage(), QStringLiteral("Signed in"));
        if (step == "click again") {
            m.clickRow(id);
        } else if (step == "close") {
            m.closeDetail();
        } else if (step == "hide by query") {
            // Hiding the row drops the selection for good: clearing the query brings the row back
            // unselected. The level case below works the same way.
            m.setQuery(QStringLiteral("paste"));
            m.setQuery(QString());
        } else if (step == "keep by query") {
            m.setQuery(QStringLiteral("signed"));
        } else if (step == "hide by level") {
            m.pickLevel(4);
            m.pickLevel(0);
        } else if (step == "reload with it") {
            s.source->answer(QVector<LogEntry>(three) << logLine(5000, "auth", "later"));
            s.tick();
        } else if (step == "reload without it") {
            s.source->answer(QVector<LogEntry> { three.at(0), three.at(2) });
            s.tick();
        } else if (step == "tail off") {
            // With the tail off the tick reads nothing, so the empty answer does not arrive and
            // the three entries remain.
            m.setTailing(false);
            s.source->answer(QVector<LogEntry> {});
            s.tick();
            QCOMPARE(m.entries().size(), 3);
        }
        QCOMPARE(m.selectedID().has_value(), kept);
        QCOMPARE(m.hasSelection(), kept);
        // The mark on the row has to agree with the model's own state. In "reload without it" the
        // id is no longer in the table, and the lookup must still come out as not selected.
        QCOMPARE(
            s.model->rows()->data(s.model->rows()->index(m.rows()->indexOf(id)), LogEntryRows::selectedRole).toBool(),
            kept);
    }

    // Moving from one row to the next keeps the hover on the new one, whichever event
    // comes first.
    void hover_data()
    {
        QTest::addColumn<bool>("leaveFirst");
        QTest::newRow("leave, then enter") << true;
        QTest::newRow("enter, then leave") << false;
    }
    void hover()
    {
        QFETCH(bool, leaveFirst);
        Screen s(three);
        LogsScreenModel& m = s.open();
        const QString a = m.entries().at(0).id;
        const QString b = m.entries().at(1).id;
        m.pointerEntered(a);
        if (leaveFirst) {
            m.pointerLeft(a);
            m.pointerEntered(b);
        } else {
            m.pointerEntered(b);
            // This leave is for a row that is no longer the hovered one, so it must not clear b. A
            // leave counts just when its id is the hovered id.
            m.pointerLeft(a);
        }
        QCOMPARE(m.hoveredID(), std::optional(b));
        QVERIFY(m.rows()->data(m.rows()->index(1), LogEntryRows::hoveredRole).toBool());
        QVERIFY(!m.rows()->data(m.rows()->index(0), LogEntryRows::hoveredRole).toBool());
        m.pointerLeft(b);
        QVERIFY(!m.hoveredID());
    }

    // A read that succeeds with no lines is not a failure and gets a different text. The five
    // pills stay, each at 0, and a single chip is left.
    void emptyWindow()
    {
        Screen s;
        LogsScreenModel& m = s.open();
        QVERIFY(m.showsEmptyHint());
        QVERIFY(!m.emptyIsFailure());
        QCOMPARE(m.emptyTitle(), QStringLiteral("No log entries in the last 10 minutes."));
        QCOMPARE(m.emptyDetail(), QStringLiteral("Activity from Quorvik appears here as you use it."));
        QCOMPARE(m.tagChips().size(), 1);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(s.pill(i).at(1), QStringLiteral("0"));
    }

    // What the entry lacks shows as an em dash: a thread of 0 counts as unknown, and so does an
    // unset sender.
    void detailMeta_data()
    {
        QTest::addColumn<quint64>("thread");
        QTest::addColumn<bool>("hasSender");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("all known") << quint64(4242) << true
                                   << QStringList { "com.quorvik.mac", "77", "4242", "quorvik" };
        QTest::newRow("thread 0, no sender")
            << quint64(0) << false << QStringList { "com.quorvik.mac", "77", "\u2014", "\u2014" };
    }
    void detailMeta()
    {
        QFETCH(quint64, thread);
        QFETCH(bool, hasSender);
        QFETCH(QStringList, values);
        LogEntry e = logLine(250, "paste", "Pasted 12 chars", LogLevel::err);
        e.threadID = thread;
        if (!hasSender)
            e.sender.reset();
        Screen s(QVector<LogEntry> { e });
        LogsScreenModel& m = s.open();
        m.clickRow(m.entries().at(0).id);
        QStringList labels;
        QStringList shown;
        for (const LabelledValue& cell : m.detailMeta()) {
            labels << cell.label;
            shown << cell.value;
        }
        QCOMPARE(labels, (QStringList { "Subsystem", "Process", "Thread", "Sender" }));
        QCOMPARE(shown, values);
        QCOMPARE(m.detailLevel(), QStringLiteral("err"));
        QCOMPARE(m.detailCategory(), QStringLiteral("paste"));
        // The expected text is worked out from the same date in local time, so the check holds in
        // any time zone; the offset of 250 ms must show as ".250".
        QCOMPARE(m.detailTime(), e.date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        QVERIFY(m.detailTime().endsWith(QStringLiteral(".250")));
    }

    // Copy puts the message alone on the clipboard, replacing what was there.
    void copyMessage()
    {
        Screen s(QVector<LogEntry> { logLine(0, "paste", "line one\n<b>two</b>") });
        LogsScreenModel& m = s.open();
        s.pasteboard.otherAppCopies(QStringLiteral("before"));
        // Nothing is selected yet, so this must leave the clipboard alone. The other app's copy
        // does not count in writes, which therefore stays 0.
        m.copyMessage();
        QCOMPARE(s.pasteboard.writes, 0);
        m.clickRow(m.entries().at(0).id);
        m.copyMessage();
        // The line break and the tags arrive unchanged: the message is copied as plain text and
        // not read as markup.
        QCOMPARE(s.pasteboard.text(), std::optional(QStringLiteral("line one\n<b>two</b>")));
    }

    // "Find in Logs" is lent while the screen is in front and asks for the search field.
    void findCommand()
    {
        Screen s(three);
        LogsScreenModel& m = s.open();
        QVERIFY(!s.commands.findEnabled());
        m.setActive(true);
        QCOMPARE(s.commands.findTitle(), QStringLiteral("Find in Logs"));
        QSignalSpy focus(&m, &LogsScreenModel::searchFocusRequested);
        s.commands.performFind();
        QCOMPARE(focus.size(), 1);
        m.setActive(false);
        QVERIFY(!s.commands.findEnabled());
        m.setActive(true);
        // Destroying a model that is still in front must withdraw the command too, or it would
        // call into a dead object. From here on m dangles, so the test touches s.commands alone.
        s.model.reset();
        QVERIFY(!s.commands.findEnabled());
    }

    // New lines go in above the rows shown and old ones leave below them: no reset.
    void rowsMoveWithoutReset()
    {
        Screen s(three);
        LogsScreenModel& m = s.open();
        QSignalSpy resets(m.rows(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(m.rows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(m.rows(), &QAbstractItemModel::rowsRemoved);
        // The window slides: the oldest line falls out and two identical new ones come in.
        s.source->answer(
            QVector<LogEntry> { three.at(1), three.at(2), logLine(3000, "a", "new 1"), logLine(3000, "a", "new 1") });
        s.tick();
        QCOMPARE(s.rowMessages(), (QStringList { "new 1", "new 1", "Paste target found", "Signed in" }));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), 1);
        // The signal's arguments are parent, first row and last row, so rows 0 to 1 went in as one
        // block.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 1);
        QCOMPARE(removed.size(), 1);
        // "Pasted 12 chars" stood at row 2 before the insertion and would have been at row 4 after
        // it, so 2 means that the removal comes first.
        QCOMPARE(removed.first().at(1).toInt(), 2);
        m.setQuery(QStringLiteral("signed"));
        m.setQuery(QString());
        QCOMPARE(resets.size(), 0);
        QCOMPARE(s.rowMessages(), (QStringList { "new 1", "new 1", "Paste target found", "Signed in" }));
        // Lines alike in time, tag and text would share an id. The suffix tells the second apart,
        // so selection and hover, which go by id, mean one row.
        QCOMPARE(m.rows()->entries().at(1).id, m.rows()->entries().at(0).id + QStringLiteral("#1"));
    }
};

QUORVIK_TEST_MAIN(tst_LogsScreenModel)

} // namespace LogsScreenModelTests

#include "tst_LogsScreenModel.moc"

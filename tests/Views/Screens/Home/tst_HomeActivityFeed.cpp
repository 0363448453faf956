/*
 * Checks the Home feed's free functions, which filter entries, group them by day and pick the
 * empty message, and the model that keeps the copied and transcribing marks. The functions get
 * hand-built entries and are compared by value. The marks end asynchronously, so the model is
 * given replaceable services for clipboard, timer and transcription, and the test ends each wait
 * by emitting a signal. Both mark tests start overlapping work on two rows, then check that the
 * older work ending does not clear the newer row's mark.
 */
#include "Views/Screens/Home/HomeActivityFeed.h"
#include "Views/Screens/Home/HomeActivityFeedModel.h"

#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/ManualSleep.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

namespace HomeActivityFeedTests {

using namespace quorvik;
namespace F = quorvik::HomeActivityFeed;

namespace {

// A fresh UUID per call keeps entries with equal text distinct. The default time is a fixed minute
// instead of the current one, so a result cannot change with the day of the run.
ClipboardEntry entry(
    const QString& text, const QDateTime& at = QDateTime(QDate(2026, 12, 14), QTime(9, 41)), bool aiProcessed = false)
{
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    e.text = text;
    e.createdAt = at;
    e.aiProcessed = aiProcessed;
    return e;
}

// Newest first, as the history publishes them: "note 29" … "note 0".
QList<ClipboardEntry> notes(int count)
{
    // Every entry gets entry()'s default time, so only its place in the list says which one is
    // newer.
    QList<ClipboardEntry> out;
    for (int i = count - 1; i >= 0; --i)
        out.append(entry(QStringLiteral("note %1").arg(i)));
    return out;
}

QStringList texts(const QList<ClipboardEntry>& entries)
{
    // Ids are random, so results are compared by text. The list comparison also checks order and
    // catches duplicates.
    QStringList out;
    for (const ClipboardEntry& e : entries)
        out.append(e.text);
    return out;
}

} // namespace

// Transcriptions that each end when the test releases their entry.
class HeldTranscriptions : public QObject {
    Q_OBJECT
public:
    // Both lists keep the order of events, so comparing them whole also shows that nothing started
    // or ended twice.
    QList<QUuid> started;
    QList<QUuid> finished;
    std::function<QCoro::Task<>(QUuid)> closure()
    {
        // The captured pointer is used only before the first wait. After that the coroutine goes
        // through its own local QPointer, which turns null if this object is destroyed and so ends
        // the loop without touching the lists.
        return [this](QUuid id) -> QCoro::Task<> {
            started.append(id);
            QPointer<HeldTranscriptions> self(this);
            while (self) {
                // Each release signal reaches every waiting coroutine. One whose id differs goes
                // round the loop and waits again: with a and b held, release(a) ends a and leaves
                // b waiting.
                auto released = qCoro(self.data(), &HeldTranscriptions::release);
                if (co_await released == id)
                    break;
            }
            if (self)
                self->finished.append(id);
        };
    }
signals:
    void release(QUuid id);
};

class tst_HomeActivityFeed : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and data row, because the expected titles and times, such as "DECEMBER
    // 14, 2026" and "9:41 am", are written in US English.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void filtering_data()
    {
        QTest::addColumn<QList<ClipboardEntry>>("entries");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Counts 29 down to 10, which is 20 texts out of the 30 that notes(30) supplies.
        QStringList newest20;
        for (int i = 29; i >= 10; --i)
            newest20.append(QStringLiteral("note %1").arg(i));
        QTest::newRow("blank query: the newest 20") << notes(30) << QString() << newest20;
        QTest::newRow("spaces and newlines count as blank") << notes(30) << QStringLiteral(" \n\t ") << newest20;
        QTest::newRow("a query matching all: the newest 20 matches") << notes(30) << QStringLiteral("note") << newest20;
        QTest::newRow("capitals find small letters")
            << QList { entry("call Anna"), entry("nothing") } << QStringLiteral("CALL") << QStringList { "call Anna" };
        // Case is folded but accents are not: "café" must not find "cafe au lait".
        QTest::newRow("accents still count") << QList { entry(QStringLiteral("café")), entry("cafe au lait") }
                                             << QStringLiteral("café") << QStringList { QStringLiteral("café") };
        // The query's outer spaces are dropped and the inner one stays, so " b c " becomes "b c".
        // That occurs in "ab cd" but not in "abcd".
        QTest::newRow("inner spaces are kept")
            << QList { entry("ab cd"), entry("abcd") } << QStringLiteral(" b c ") << QStringList { "ab cd" };
        // A blank entry is displayed as "No transcription", yet a search for those words must skip
        // it, because its stored text is only spaces.
        QTest::newRow("the stored text, not the shown one")
            << QList { entry("   "), entry("No transcription, really") } << QStringLiteral("No transcription")
            << QStringList { "No transcription, really" };
    }
    void filtering()
    {
        QFETCH(QList<ClipboardEntry>, entries);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(texts(F::filtered(entries, query)), expected);
    }

    void sections()
    {
        // 23:59 and 00:01 local time fall on two days, the newest first.
        const ClipboardEntry late = entry("late", QDateTime(QDate(2026, 12, 13), QTime(23, 59)));
        const ClipboardEntry early = entry("early", QDateTime(QDate(2026, 12, 14), QTime(0, 1)));
        const ClipboardEntry morning = entry("   ", QDateTime(QDate(2026, 12, 14), QTime(9, 41)), true);
        // The second argument holds the ids that have a recording. "late" is left out, which gives
        // the copy-only row checked at the end.
        const QList<F::Day> sections = F::sections({ morning, early, late }, { morning.id, early.id });
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections[0].title, QStringLiteral("DECEMBER 14, 2026"));
        QCOMPARE(sections[1].title, QStringLiteral("DECEMBER 13, 2026"));
        const QList<F::Row> today = sections[0].rows;
        const QList<F::Row> yesterday = sections[1].rows;
        QCOMPARE(today.size(), 2);
        QCOMPARE(yesterday.size(), 1);

        // A blank, AI-reworked entry with a recording: shown as "No transcription",
        // play and copy only; the divider under every row but the last of its day.
        const F::Row blank = today[0];
        // The row id is the UUID in capitals without braces, the form in which the screen's item
        // names end.
        QCOMPARE(blank.id, morning.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(blank.time, QStringLiteral("9:41 am"));
        QCOMPARE(blank.text, QStringLiteral("No transcription"));
        QCOMPARE(blank.hasAudio, true);
        // The entry has a recording, but it is marked as AI-processed, and that alone rules out
        // transcribing it again.
        QCOMPARE(blank.canTranscribe, false);
        QCOMPARE(blank.divider, true);
        // A recording not reworked: all three buttons, Retry for its text.
        const F::Row withAll = today[1];
        QCOMPARE(withAll.time, QStringLiteral("12:01 am"));
        QCOMPARE(withAll.canTranscribe, true);
        QCOMPARE(withAll.blank, false);
        QCOMPARE(withAll.divider, false);
        // No recording: copy alone.
        const F::Row copyOnly = yesterday[0];
        QCOMPARE(copyOnly.time, QStringLiteral("11:59 pm"));
        QCOMPARE(copyOnly.hasAudio, false);
        QCOMPARE(copyOnly.canTranscribe, false);
        // The only row of a day is also its last, so it has no divider.
        QCOMPARE(copyOnly.divider, false);
    }

    void emptyMessages()
    {
        QCOMPARE(F::emptyMessage(true), QStringLiteral("No captures yet \u2014 press your record hotkey to make one."));
        QCOMPARE(F::emptyMessage(false), QStringLiteral("No captures match your search."));
        // With no entries at all, the "No captures yet" message wins even while a search text is
        // set.
        HomeActivityFeedModel feed({}, {});
        feed.setSearchText(QStringLiteral("anything"));
        QVERIFY(feed.isEmpty());
        QCOMPARE(feed.emptyMessage(), F::emptyMessage(true));
    }

    void copiedMark()
    {
        test::FakePasteboard pasteboard;
        test::ManualSleep sleep;
        HomeActivityFeedModel::Services services;
        // The feed gets a bare pointer. The pasteboard is declared before the feed, so it is
        // destroyed after it.
        services.pasteboard = &pasteboard;
        services.sleep = sleep.sleep();
        HomeActivityFeedModel feed(services, {});
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();

        // A blank text is copied as it is and still marks its row.
        feed.copyText(QStringLiteral(" "), a);
        QCOMPARE(pasteboard.string(), QStringLiteral(" "));
        QVERIFY(feed.copiedID() == a);
        feed.copyText(QStringLiteral("B"), b);
        QCOMPARE(pasteboard.string(), QStringLiteral("B"));
        QVERIFY(feed.copiedID() == b);
        // Each copy started its own timer. The extra parentheses keep the macro from splitting its
        // argument at the comma inside the braces.
        QCOMPARE(sleep.requested, (QList<std::chrono::milliseconds> { F::copiedMarkDuration, F::copiedMarkDuration }));

        // A's timer finds B's mark and leaves it; B's clears it.
        QSignalSpy cleared(&feed, &HomeActivityFeedModel::copiedIDChanged);
        // One signal ends both pending sleeps. The spy was created after the copies, so its single
        // count means that only one of the two timers changed the mark.
        emit sleep.elapse();
        QTRY_COMPARE(sleep.waiting, 0);
        QVERIFY(feed.copiedID() == std::nullopt);
        QCOMPARE(cleared.size(), 1);

        // A failed write is logged and moves no mark.
        feed.copyText(QStringLiteral("A"), a);
        // Set after A's copy has succeeded, so that there is a mark which the failing copy of B
        // could wrongly move.
        pasteboard.failWrites = true;
        test::LogCapture log;
        feed.copyText(QStringLiteral("B"), b);
        QVERIFY(feed.copiedID() == a);
        QCOMPARE(log.matching(QStringLiteral("Failed to write activity entry to pasteboard")).size(), 1);
        emit sleep.elapse();
        QTRY_VERIFY(feed.copiedID() == std::nullopt);
    }

    void transcribingMark()
    {
        HeldTranscriptions work;
        HomeActivityFeedModel::Services services;
        services.onTranscribe = work.closure();
        HomeActivityFeedModel feed(services, {});
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();

        feed.transcribe(a);
        QVERIFY(feed.transcribingID() == a);
        feed.transcribe(a); // drawn transcribing: nothing starts
        QCOMPARE(work.started, QList { a });
        // Another row takes the mark; A's end then leaves B's mark alone.
        feed.transcribe(b);
        QVERIFY(feed.transcribingID() == b);
        QCOMPARE(work.started, (QList { a, b }));
        // Finishing is polled for, as the coroutine may resume later from the event loop.
        emit work.release(a);
        QTRY_COMPARE(work.finished, QList { a });
        QVERIFY(feed.transcribingID() == b);
        emit work.release(b);
        QTRY_COMPARE(work.finished, (QList { a, b }));
        // Checked without polling: the mark has to be gone by the time the end of B's work can be
        // seen.
        QVERIFY(feed.transcribingID() == std::nullopt);

        // Without a closure the mark is set and cleared at once.
        HomeActivityFeedModel bare({}, {});
        // Two changes, one to set and one to clear, must both have been signalled before
        // transcribe() returns, since nothing here runs the event loop.
        QSignalSpy marks(&bare, &HomeActivityFeedModel::transcribingIDChanged);
        bare.transcribe(a);
        QCOMPARE(marks.size(), 2);
        QVERIFY(bare.transcribingID() == std::nullopt);
    }
};

QUORVIK_TEST_MAIN(tst_HomeActivityFeed)

} // namespace HomeActivityFeedTests

#include "tst_HomeActivityFeed.moc"

/*
 * Checks how edits made to a fresh paste are watched and handed to an analysis that teaches the
 * dictionary. Each test pastes into a fake field, moves a manual clock past the polls and looks at
 * the reads, analysis calls, dictionary changes and log lines. A changed span is submitted once it
 * has stayed the same for three seconds, or when the watch finishes before that. Recording starts
 * put off the analysis and the dictionary change by two seconds. Because the clock moves only on
 * request, the tests can check the last millisecond before a deadline as well as the deadline.
 */
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Paste/PostPasteEditWatcher.h"
#include "Vocabulary/DictionaryLearningSettings.h"
#include "support/FakeFocusedFieldReader.h"
#include "support/FakePhraseFinding.h"
#include "support/FakeVocabulary.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace PostPasteEditWatcherTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

const QString pasted = QStringLiteral("I met Jon today.");
// These give the paste neighbours on both sides, so the watcher has to find its text inside a
// larger value and not take the whole field for it.
const QString fixedStart = QStringLiteral("Note: ");
const QString fixedEnd = QStringLiteral(" Bye");

// A watcher over scripted reads, a scripted analysis and a dictionary in memory, on a
// clock that moves only when the test says. Times are counted from the paste; with
// the default timing the field is found at 400 ms and read at 1400, 2400, ...
struct Fixture {
    ManualClock clock;
    FakeFocusedFieldReader reader;
    FakePhraseFinding analyzer;
    FakeVocabulary vocabulary;
    // Learning is on in fresh defaults, which is why only the tests that turn it off touch the
    // setting.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    // Declared after the fakes it is built from, so it is destroyed before them. Being a pointer,
    // it can also be dropped in the middle of a test.
    std::unique_ptr<PostPasteEditWatcher> watcher;
    LogCapture log { QString::fromLatin1(LogCategory::dictionaryLearning) };
    ContinuousInstant pastedAt = clock.now;
    struct Change {
        QStringList added;
        QList<QUuid> removed;
        // Time since the latest paste, not since the fixture was made.
        std::chrono::milliseconds at;
    };
    QList<Change> changes;
    // When each analysis began. Together with Change::at it tells a delayed analysis from a
    // delayed dictionary change.
    QList<std::chrono::milliseconds> analysedAt;

    Fixture()
    {
        Sleep sleep = [this](std::chrono::milliseconds duration) -> QCoro::Task<> {
            // The clock handle and the sleep task are locals, so they stay in the coroutine's
            // frame until the sleep is over.
            auto c = clock.clock();
            auto asleep = c.sleep(duration);
            co_await asleep;
        };
        watcher = std::make_unique<PostPasteEditWatcher>(analyzer, vocabulary, reader, *defaults,
            PostPasteEditWatcher::Timing {}, sleep, [this] { return clock.now; });
        // Keeps the words of added terms but the ids of removed ones, as a removal carries nothing
        // else.
        watcher->onLearnedTermsChanged = [this](const QList<VocabularyTerm>& added, const QList<QUuid>& removed) {
            QStringList texts;
            for (const VocabularyTerm& t : added)
                texts << t.term;
            changes << Change { texts, removed, sincePaste() };
        };
        analyzer.onCall = [this] { analysedAt << sincePaste(); };
    }

    std::chrono::milliseconds sincePaste() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now - pastedAt);
    }
    // Pastes into a field that holds more text on both sides.
    void paste(const QString& text = pasted)
    {
        reader.focusField(fixedStart + text + fixedEnd);
        pastedAt = clock.now;
        watcher->watch(text);
    }
    // Replaces only the part between the fixed texts, so both edges of the paste still match.
    void edit(const QString& span) { reader.setValue(fixedStart + span + fixedEnd); }
    // Moves to a time counted from the latest paste, and only forward. A failed QVERIFY leaves
    // just this helper: the test is marked as failed but runs on. Asking for the present time
    // again is allowed and lets pending work run.
    void at(std::chrono::milliseconds sincePasted)
    {
        const auto target = pastedAt + sincePasted;
        QVERIFY(target >= clock.now);
        clock.advance(target - clock.now);
    }
    // Lets a held analysis go on. Advancing by zero runs what became due without moving the time,
    // so a test can tell the release from a later deadline.
    void release()
    {
        emit analyzer.released();
        clock.advance(0ms);
    }
    QStringList watchLines() const { return log.matching(QStringLiteral("Edit watch")); }
    void setLearning(bool on) { defaults->setValue(SettingsKeys::dictionaryLearnFromEdits, on); }
};

using Script = std::function<void(Fixture&)>;

} // namespace

class tst_PostPasteEditWatcher : public QObject {
    Q_OBJECT
private slots:
    void settledEditIsReconciled()
    {
        Fixture f;
        f.analyzer.answer = QStringList { QStringLiteral("John") };
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        // One millisecond short of 1400 + 3000: the edit must still wait, though the analyzer has
        // been prepared by now.
        f.at(4399ms); // seen at 1400, settled 3 s later
        QVERIFY(f.analyzer.calls.isEmpty());
        QCOMPARE(f.analyzer.prepared, 1);
        f.at(4400ms);
        QCOMPARE(f.analyzer.editedTexts(), QStringList { QStringLiteral("I met John today.") });
        QCOMPARE(f.analyzer.calls.first().original, pasted);
        QCOMPARE(f.changes.size(), 1);
        QCOMPARE(f.changes.first().added, QStringList { QStringLiteral("John") });
        QVERIFY(f.watcher->isWatching()); // a submission does not end the watch
        // Polls go on and keep reading the same span, which must not be submitted twice.
        f.at(20000ms);
        QCOMPARE(f.analyzer.calls.size(), 1);
        QVERIFY(f.watchLines().isEmpty());
    }

    void blankPasteEndsTheWatchAndStartsNone()
    {
        Fixture f;
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(1400ms);
        // Blank text has nothing to watch, but it is a new paste all the same and ends the present
        // watch.
        f.watcher->watch(QStringLiteral(" \n\t "));
        QVERIFY(!f.watcher->isWatching());
        QCOMPARE(f.watchLines(), QStringList { QStringLiteral("Edit watch finished: new paste") });
        // The edit read so far is handed over at once, and analysed once the call has
        // returned.
        QVERIFY(f.analyzer.calls.isEmpty());
        // No time passes here; the step only runs the analysis that watch() left pending.
        f.at(1400ms);
        QCOMPARE(f.analyzer.editedTexts(), QStringList { QStringLiteral("I met John today.") });
        const qsizetype reads = f.reader.reads.size();
        f.at(10000ms);
        QCOMPARE(f.reader.reads.size(), reads);
    }

    void newPasteStartsAnotherWatch()
    {
        Fixture f;
        f.paste();
        f.at(1400ms);
        f.paste(QStringLiteral("See you at noon."));
        QCOMPARE(f.watchLines(), QStringList { QStringLiteral("Edit watch finished: new paste") });
        // The poll at 1400 found the text as pasted, so the ended watch has nothing to hand over.
        QVERIFY(f.analyzer.calls.isEmpty()); // nothing was edited
        // Counted from the second paste, which is 2400 after the first. The edit is read at 1400
        // and settles at 4400 on the new count.
        f.at(1000ms);
        f.edit(QStringLiteral("See you at one."));
        f.at(4400ms);
        QCOMPARE(f.analyzer.editedTexts(), QStringList { QStringLiteral("See you at one.") });
        QCOMPARE(f.analyzer.calls.first().original, QStringLiteral("See you at noon."));
    }

    void learningOffStartsNoWatch()
    {
        Fixture f;
        // Turned off before the paste, so watch() itself has to look at the setting: no watch, no
        // reads and no log line.
        f.setLearning(false);
        f.paste();
        QVERIFY(!f.watcher->isWatching());
        f.at(10000ms);
        QVERIFY(f.reader.reads.isEmpty());
        QVERIFY(f.watchLines().isEmpty());
    }

    void learningTurnedOffDuringAWatch()
    {
        {
            Fixture f;
            f.paste();
            f.at(200ms);
            // Turned off between the paste and the first look at 400, so the field must not be
            // read even once.
            f.setLearning(false);
            f.at(400ms);
            QVERIFY(!f.watcher->isWatching());
            QVERIFY(f.reader.reads.isEmpty());
            QCOMPARE(f.watchLines(), QStringList { QStringLiteral("Edit watch ended: setting turned off") });
        }
        // An edit read but not handed over yet is dropped with the watch.
        Fixture f;
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(2000ms);
        // The change is noticed at the next poll, not at once: the watch still stands at 2399 and
        // ends at 2400. The edit read at 1400 would have settled at 4400.
        f.setLearning(false);
        f.at(2399ms);
        QVERIFY(f.watcher->isWatching());
        f.at(2400ms);
        QVERIFY(!f.watcher->isWatching());
        QCOMPARE(f.watchLines(), QStringList { QStringLiteral("Edit watch ended: setting turned off") });
        f.at(20000ms);
        QVERIFY(f.analyzer.calls.isEmpty());
    }

    void learningOffWhenANewPasteComes()
    {
        // The user turned learning off: the pending edit of the watch that a new paste
        // ends is not learned either.
        Fixture f;
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(1400ms);
        f.setLearning(false);
        f.paste(QStringLiteral("Another one."));
        // The reason logged is still the new paste; the setting decides only that the edit is
        // dropped and that no new watch begins.
        QCOMPARE(f.watchLines(), QStringList { QStringLiteral("Edit watch finished: new paste") });
        f.at(10000ms);
        QVERIFY(f.analyzer.calls.isEmpty());
        QVERIFY(!f.watcher->isWatching());
    }

    void recordingRightAfterThePaste()
    {
        Fixture f;
        f.paste();
        // The field is first looked at 400 ms after the paste, so this watch ends with no span
        // known and has a log line of its own.
        f.at(300ms);
        f.watcher->recordingWillStart();
        QCOMPARE(f.watchLines(),
            QStringList { QStringLiteral("Edit watch ended before the field was read (next dictation)") });
        f.at(10000ms);
        QVERIFY(f.reader.reads.isEmpty());
        QVERIFY(f.analyzer.calls.isEmpty());
    }

    void refusedPasteEndsTheWatch()
    {
        Fixture f;
        f.reader.focusField(fixedStart + pasted + fixedEnd, QStringLiteral("password text"));
        f.watcher->watch(pasted);
        f.at(400ms);
        QCOMPARE(f.watchLines(), QStringList { QStringLiteral("Edit watch aborted: secure field") });
        // The role is checked before the value, so the text of a password field is not read at
        // all.
        QVERIFY(!f.reader.reads.contains(QStringLiteral("AXValue")));
        QVERIFY(!f.watcher->isWatching());
        QCOMPARE(f.analyzer.prepared, 0);
        // Ended already: a recording start has nothing more to say.
        f.watcher->recordingWillStart();
        QCOMPARE(f.watchLines().size(), 1);
    }

    // Each way a watch ends hands over the edit it read and never settled.
    void finishReasons_data()
    {
        // Lambdas are wrapped in Script because a row value must have exactly the column's type.
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another field focused") << Script([](Fixture& f) {
            f.reader.focused = FocusedFieldRead<FocusedFieldElement>::of(FakeFocusedFieldReader::newElement());
        }) << "focus left";
        QTest::newRow("no focus") << Script([](Fixture& f) {
            f.reader.focused = FocusedFieldRead<FocusedFieldElement>::missing();
        }) << "focus left";
        QTest::newRow("focus not responding")
            << Script([](Fixture& f) { f.reader.focused = FocusedFieldRead<FocusedFieldElement>::notResponding(); })
            << "app not responding";
        QTest::newRow("value not responding") << Script([](Fixture& f) {
            f.reader.strings.insert(QStringLiteral("AXValue"), FocusedFieldRead<QString>::notResponding());
        }) << "app not responding";
        // The oversized value only ends the watch. What is handed over is the span read before it,
        // not the long one.
        QTest::newRow("field grew too large") << Script([](Fixture& f) {
            f.edit(QStringLiteral("I met John today.") + QString(50000, QLatin1Char('x')));
        }) << "field too large";
        // A span of nothing but white space counts as removed, and the last span with text in it
        // is the one that goes.
        QTest::newRow("paste deleted") << Script([](Fixture& f) { f.edit(QStringLiteral(" \n ")); }) << "paste removed";
        QTest::newRow("next dictation") << Script([](Fixture& f) { f.watcher->recordingWillStart(); })
                                        << "next dictation";
        // Blank on purpose: a paste with text would start another watch, and the test expects none
        // afterwards.
        QTest::newRow("new paste") << Script([](Fixture& f) { f.watcher->watch(QStringLiteral(" ")); }) << "new paste";
    }

    void finishReasons()
    {
        QFETCH(Script, script);
        QFETCH(QString, reason);
        Fixture f;
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(2000ms); // read at 1400, not settled yet
        script(f);
        // The field conditions are noticed at this poll, while the recording start and the new
        // paste ended the watch at 2000 already. The result is the same for both by now.
        f.at(2400ms);
        QVERIFY(!f.watcher->isWatching());
        QCOMPARE(f.watchLines(), QStringList { QStringLiteral("Edit watch finished: ") + reason });
        const qsizetype reads = f.reader.reads.size();
        // A recording start at 2000 holds the analysis until 4000; the other reasons do not hold
        // it.
        f.at(10000ms); // past any hold of a recording start
        QCOMPARE(f.analyzer.editedTexts(), QStringList { QStringLiteral("I met John today.") });
        QCOMPARE(f.reader.reads.size(), reads);
    }

    void timeoutTwoMinutesAfterThePasteWasFound()
    {
        Fixture f;
        f.paste();
        // The limit counts from the find and not from the paste: 400 + 120000 = 120400, so a
        // millisecond earlier the watch still runs.
        f.at(120399ms);
        QVERIFY(f.watcher->isWatching());
        f.at(120400ms); // found at 400
        QVERIFY(!f.watcher->isWatching());
        QCOMPARE(f.watchLines(), QStringList { QStringLiteral("Edit watch finished: timeout") });
        QVERIFY(f.analyzer.calls.isEmpty());
    }

    void editThatNeverSettlesGoesWhenTheFocusLeaves()
    {
        Fixture f;
        f.paste();
        // Each version is read 400 ms after it is typed, and every second brings a new one, so no
        // span lasts the three seconds it needs. Version 6 is read at 6400.
        for (int second = 1; second <= 6; ++second) {
            f.at(std::chrono::milliseconds(second * 1000));
            f.edit(QStringLiteral("I met Jon today, version %1.").arg(second));
        }
        f.at(6400ms);
        QVERIFY(f.analyzer.calls.isEmpty());
        f.reader.focused = FocusedFieldRead<FocusedFieldElement>::of(FakeFocusedFieldReader::newElement());
        f.at(7400ms);
        QCOMPARE(f.watchLines(), QStringList { QStringLiteral("Edit watch finished: focus left") });
        QCOMPARE(f.analyzer.editedTexts(), QStringList { QStringLiteral("I met Jon today, version 6.") });
    }

    void changedBackBeforeItSettled()
    {
        Fixture f;
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(2000ms);
        // The poll at 2400 sees the pasted text again, 1 s after the edit was read. Nothing is
        // pending any more, so neither the settle time nor the end of the watch submits anything.
        f.edit(pasted);
        f.at(20000ms);
        f.watcher->recordingWillStart();
        f.at(30000ms);
        QVERIFY(f.analyzer.calls.isEmpty());
        QCOMPARE(f.watchLines(), QStringList { QStringLiteral("Edit watch finished: next dictation") });
    }

    void changedBackAfterItWasLearned()
    {
        Fixture f;
        f.analyzer.answer = QStringList { QStringLiteral("John") };
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(4400ms);
        QCOMPARE(f.changes.size(), 1);
        // Copied now, because the list is empty by the time the removal is checked.
        const QUuid learned = f.vocabulary.list.first().id;
        // Without an answer, the second analysis adds no term and the change it causes is a pure
        // removal.
        f.analyzer.answer.clear();
        f.at(5000ms);
        // Read at 5400 and settled at 8400. Equal to the paste, it is still submitted, since the
        // last text submitted was the edited one.
        f.edit(pasted);
        f.at(8400ms);
        // The pasted text itself goes to analysis, and the watch's term is withdrawn.
        QCOMPARE(f.analyzer.editedTexts(), QStringList({ QStringLiteral("I met John today."), pasted }));
        QCOMPARE(f.changes.size(), 2);
        QVERIFY(f.changes.last().added.isEmpty());
        QCOMPARE(f.changes.last().removed, QList<QUuid> { learned });
        QVERIFY(f.vocabulary.list.isEmpty());
    }

    // A poll that cannot read the span costs only that poll: the last span read still
    // settles and goes.
    void unreadableSpanCostsOnlyThePoll_data()
    {
        QTest::addColumn<Script>("script");
        // "PS " shifts the start of the field, so the text before the paste no longer matches and
        // no span can be cut out, although the value itself reads well.
        QTest::newRow("typed before the paste") << Script(
            [](Fixture& f) { f.reader.setValue(QStringLiteral("PS ") + fixedStart + "I met Jo" + fixedEnd); });
        QTest::newRow("value unreadable")
            << Script([](Fixture& f) { f.reader.strings.remove(QStringLiteral("AXValue")); });
    }

    void unreadableSpanCostsOnlyThePoll()
    {
        QFETCH(Script, script);
        Fixture f;
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(2000ms);
        script(f);
        // The polls at 2400, 3400 and 4400 all fail to give a span. The one read at 1400 keeps its
        // settle time and still goes at 4400.
        f.at(4400ms);
        QVERIFY(f.watcher->isWatching());
        QCOMPARE(f.analyzer.editedTexts(), QStringList { QStringLiteral("I met John today.") });
        // Makes the value readable again with both edges in place. It is read at 5400 and settles
        // at 8400, which shows that the watch recovered.
        f.edit(QStringLiteral("I met Johnny today."));
        f.at(8400ms);
        QCOMPARE(f.analyzer.editedTexts(),
            QStringList({ QStringLiteral("I met John today."), QStringLiteral("I met Johnny today.") }));
    }

    void onlyTheLatestSubmissionIsReconciledNext()
    {
        Fixture f;
        // The analysis stays open until release(), so later submissions meet one that is still
        // running.
        f.analyzer.holding = true;
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(4400ms); // submitted; its analysis waits
        QCOMPARE(f.analyzer.waiting, 1);
        f.at(5000ms);
        f.edit(QStringLiteral("I met Johan today."));
        f.at(8400ms); // submitted while the first is analysed
        f.at(9000ms);
        f.edit(QStringLiteral("I met Joan today."));
        // Joan is read at 9400 and settles at 12400. Johan, submitted at 8400 but not yet taken,
        // gives way to it: one place waits behind the running analysis, not a queue.
        f.at(12400ms); // replaces the one not yet taken
        QCOMPARE(f.analyzer.calls.size(), 1);
        // Cleared before the release, or the analysis that follows would be held as well.
        f.analyzer.holding = false;
        f.release();
        QCOMPARE(f.analyzer.editedTexts(),
            QStringList({ QStringLiteral("I met John today."), QStringLiteral("I met Joan today.") }));
        // The analysis is free again for the next edit.
        f.edit(QStringLiteral("I met Jo today."));
        // Typed at 12400 and read at 13400, the edit settles at 16400.
        f.at(16400ms);
        QCOMPARE(f.analyzer.calls.size(), 3);
    }

    void recordingStartHoldsTheAnalysis()
    {
        // The analysis of an edit handed over at a recording start waits out the
        // quiet time before it begins, and then changes the dictionary at once.
        Fixture f;
        f.analyzer.answer = QStringList { QStringLiteral("John") };
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(2000ms);
        // Ends the watch and hands over the edit read at 1400, and also starts a quiet time of two
        // seconds, until 4000.
        f.watcher->recordingWillStart();
        f.at(3999ms);
        QVERIFY(f.analyzer.calls.isEmpty());
        f.at(4000ms);
        QCOMPARE(f.analysedAt, QList<std::chrono::milliseconds> { 4000ms });
        QCOMPARE(f.changes.size(), 1);
        QCOMPARE(f.changes.first().at, 4000ms);
    }

    void laterRecordingStartHoldsTheDictionaryChange()
    {
        // A second start during the first wait: the analysis begins when the first
        // quiet time is over, and the dictionary waits for the second.
        Fixture f;
        f.analyzer.answer = QStringList { QStringLiteral("John") };
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(2000ms);
        f.watcher->recordingWillStart();
        f.at(3000ms);
        // The watch is over by now, but the call still counts: it extends the quiet time to 5000.
        f.watcher->recordingWillStart();
        f.at(4000ms);
        // The wait before the analysis was fixed by the first start, so it is not prolonged. The
        // quiet time is looked at again before the dictionary is changed.
        QCOMPARE(f.analysedAt, QList<std::chrono::milliseconds> { 4000ms });
        f.at(4999ms);
        QVERIFY(f.vocabulary.learnCalls.isEmpty());
        QVERIFY(f.changes.isEmpty());
        f.at(5000ms);
        QCOMPARE(f.vocabulary.learnCalls.size(), 1);
        QCOMPARE(f.changes.size(), 1);
        QCOMPARE(f.changes.first().at, 5000ms);
    }

    void recordingStartDuringAnalysisHoldsTheDictionaryChange()
    {
        Fixture f;
        f.analyzer.answer = QStringList { QStringLiteral("John") };
        f.analyzer.holding = true;
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(4400ms);
        QCOMPARE(f.analyzer.waiting, 1);
        f.at(5000ms);
        f.watcher->recordingWillStart(); // quiet until 7000
        f.at(5500ms);
        // The answer is there at 5500, inside the quiet time, so the dictionary has to wait for
        // the remaining 1500 ms.
        f.release();
        f.at(6999ms);
        QVERIFY(f.vocabulary.learnCalls.isEmpty());
        QVERIFY(f.changes.isEmpty());
        f.at(7000ms);
        QCOMPARE(f.changes.size(), 1);
        QCOMPARE(f.changes.first().at, 7000ms);
    }

    void goneWatcherDoesNothingMore()
    {
        Fixture f;
        f.analyzer.answer = QStringList { QStringLiteral("John") };
        f.analyzer.holding = true;
        f.paste();
        f.at(1000ms);
        f.edit(QStringLiteral("I met John today."));
        f.at(4400ms);
        QCOMPARE(f.analyzer.waiting, 1);
        const qsizetype reads = f.reader.reads.size();
        // Dropped while its analysis is open. The release then resumes work whose watcher is gone,
        // which must neither read the field nor report a change.
        f.watcher.reset();
        f.release();
        f.at(20000ms);
        QCOMPARE(f.reader.reads.size(), reads);
        QVERIFY(f.changes.isEmpty());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PostPasteEditWatcher)

} // namespace PostPasteEditWatcherTests

#include "tst_PostPasteEditWatcher.moc"

/*
 * Checks how an earlier paste is found again in the focused field, selected and pasted over. The
 * range rule is tested alone as a table; the other tests run PasteService on fakes that record
 * selections, key events, pasteboard writes and log lines. A replacement picks the range from the
 * field's value and caret, selects it, reads the selection back and then pastes. If a step before
 * the paste fails, the field's text stays as it is and one error line is logged. Time is a manual
 * clock, so a task that sleeps finishes only while a test advances it.
 */
#include "Paste/PasteService.h"
#include "Paste/PastedTextReplacement.h"
#include "support/FakeAccessibilityReader.h"
#include "support/FakeKeystrokeSender.h"
#include "support/FakePasteboard.h"
#include "support/FakeWorkspace.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace PastedTextReplacementTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;
using K = PasteFailure::Kind;
using Range = AccessibilityReader::Range;

namespace {

constexpr qint64 pid = 31;

// Turns a task's result into a value that a plain loop can poll. The task is moved into the
// coroutine's parameter and so lives as long as the coroutine; out is a bare pointer and has to
// outlive it.
template <typename T> QCoro::Task<> store(QCoro::Task<T> task, std::optional<T>* out)
{
    *out = co_await std::move(task);
}

// The paste service on fakes, with a focused field of the frontmost application.
struct Harness {
    FakePasteboard pasteboard;
    FakeKeystrokeSender keys;
    FakeWorkspace workspace;
    FakeAccessibilityReader reader;
    ManualClock clock;
    bool trusted = true;
    // The service is built from the fakes above, so it is declared after them and destroyed before
    // them. The lambda reads trusted through this at each call: a test may flip the flag later,
    // but the harness must not move.
    PasteService service { pasteboard, keys, workspace, [this] { return trusted; }, clock.clock() };
    std::shared_ptr<FakeAccessibleNode> field = FakeAccessibilityReader::node(QStringLiteral("text"));

    Harness()
    {
        // The pid here has to match the key under which the reader holds the application, or the
        // field would not be found from the frontmost application.
        workspace.frontmost = Workspace::FrontmostApplication { QString("org.example.Editor"), "Editor", 7,
            std::optional<qint64>(pid) };
        auto app = FakeAccessibilityReader::node();
        app->focused = AccessibilityReader::Element(field);
        reader.applications.insert(pid, app);
        service.setAccessibilityReader(&reader);
    }

    // Runs a task to its end in steps of 10 ms of manual time. A task that finishes at once costs
    // no time; one still unfinished after 10 s gives an empty optional instead of hanging the
    // test.
    template <typename T> std::optional<T> drive(QCoro::Task<T> task)
    {
        std::optional<T> out;
        auto running = store(std::move(task), &out);
        for (auto t = 0ms; !out && t < 10s; t += 10ms)
            clock.advance(10ms);
        return out;
    }
    // value() throws when the task did not finish in time, so a stuck replacement cannot pass for
    // an outcome.
    PasteOutcome replace(const QString& earlier, const QString& replacement)
    {
        return drive(service.replacePastedText(earlier, replacement, false)).value();
    }
};

} // namespace

class tst_PastedTextReplacement : public QObject {
    Q_OBJECT
private slots:
    void rangeRule_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<std::optional<Range>>("caret");
        QTest::addColumn<std::optional<Range>>("range");

        // Row values must have exactly the column's type, so these helpers and the typed none
        // build the optionals.
        auto v = [](const QString& s) { return std::optional<QString>(s); };
        auto r = [](qint64 l, qint64 n) { return std::optional<Range>(Range { l, n }); };
        const std::optional<Range> none;
        // The occurrences are at 0 to 3 and 8 to 11. A caret at 11 touches the end of the second,
        // which is chosen; a caret at 5 touches neither, and with two candidates nothing is
        // chosen.
        QTest::newRow("right after the second") << "one" << v("one two one") << r(11, 0) << r(8, 3);
        QTest::newRow("inside the first") << "one" << v("one two one") << r(1, 0) << r(0, 3);
        QTest::newRow("between two: absent") << "one" << v("one two one") << r(5, 0) << none;
        // A sole occurrence needs no caret to tell it apart, so even a caret beyond the text does
        // no harm.
        QTest::newRow("only one, caret outside") << "abc" << v("abc") << r(10, 0) << r(0, 3);
        // The scan goes on after the end of a match, so "aaaa" holds "aa" at 0 and 2, not at 1.
        QTest::newRow("no overlaps") << "aa" << v("aaaa") << r(4, 0) << r(2, 2);
        QTest::newRow("no overlaps, inside the first") << "aa" << v("aaaa") << r(1, 0) << r(0, 2);
        // Without a value the paste is taken to end at the caret: 7 - 3 = 4. A caret at 2 would
        // give -1, so that row has no range.
        QTest::newRow("value unreadable") << "abc" << std::optional<QString>() << r(7, 0) << r(4, 3);
        QTest::newRow("value unreadable, caret too early") << "abc" << std::optional<QString>() << r(2, 0) << none;
        QTest::newRow("value unreadable, a selection") << "abc" << std::optional<QString>() << r(7, 2) << none;
        // Positions count UTF-16 units: "say " takes 4, "hi " 3 and the emoji 2, so the range is 4
        // to 9.
        QTest::newRow("emoji counts two") << "hi 👋" << v("say hi 👋") << r(9, 0) << r(4, 5);
        QTest::newRow("emoji, caret alone") << "👋👋" << std::optional<QString>() << r(6, 0) << r(2, 4);
        QTest::newRow("a selection, one occurrence") << "two" << v("one two one") << r(0, 3) << r(4, 3);
        // The selection covers the second occurrence exactly, yet only a bare caret can decide
        // between two.
        QTest::newRow("a selection, two occurrences") << "one" << v("one two one") << r(8, 3) << none;
        QTest::newRow("no caret, one occurrence") << "two" << v("one two") << none << r(4, 3);
        QTest::newRow("case matters") << "One" << v("one two") << r(3, 0) << none;
        QTest::newRow("not there") << "three" << v("one two") << r(7, 0) << none;
        QTest::newRow("empty value") << "a" << v("") << r(0, 0) << none;
        QTest::newRow("empty pasted text") << "" << v("abc") << r(0, 0) << none;
    }
    void rangeRule()
    {
        QFETCH(QString, pasted);
        QFETCH(std::optional<QString>, value);
        QFETCH(std::optional<Range>, caret);
        QFETCH(std::optional<Range>, range);
        QCOMPARE(PastedTextReplacement::range(pasted, value, caret), range);
    }

    void replacementLandsInPlace()
    {
        Harness h;
        h.field->text = QStringLiteral("one two one");
        h.field->selection = Range { 11, 0 };
        QCOMPARE(h.replace("one", "ONE"), PasteOutcome::eventPosted());
        // The exact list also shows that one selection was set and the caret was not moved back
        // before the paste.
        QCOMPARE(h.reader.selectionsSet, (QList<Range> { { 8, 3 } }));
        QCOMPARE(h.keys.posted, QStringList { "paste" });
        QCOMPARE(h.pasteboard.text(), QStringLiteral("ONE"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<PasteOutcome>("outcome");
        QTest::addColumn<QString>("line");
        // True asks that the last selection set be the original caret; false leaves the selections
        // unchecked.
        QTest::addColumn<bool>("caretPutBack");
        QTest::newRow("empty replacement") << "empty" << PasteOutcome::failed(PasteFailure::of(K::emptyText))
                                           << "Empty replacement; skipping reframe retry paste" << false;
        QTest::newRow("not trusted") << "untrusted"
                                     << PasteOutcome::failed(PasteFailure::of(K::accessibilityPermissionMissing))
                                     << "Accessibility missing; raw transcript left in place" << false;
        QTest::newRow("modifiers held") << "held" << PasteOutcome::failed(PasteFailure::of(K::modifierKeysStillHeld))
                                        << "Modifiers held; raw transcript left in place" << false;
        const auto notFound = PasteOutcome::failed(PasteFailure::of(K::previousPasteNotFound));
        const QString line = "Couldn't select the pasted raw transcript; leaving it unchanged";
        QTest::newRow("ambiguous") << "ambiguous" << notFound << line << false;
        // The selection is set first and found wrong only on reading it back, so the caret has to
        // be restored.
        QTest::newRow("reads back wrong") << "wrong" << notFound << line << true;
        QTest::newRow("selection refused") << "refused" << notFound << line << false;
        QTest::newRow("password field") << "password" << notFound << line << false;
        QTest::newRow("no selected text nor value") << "blind" << notFound << line << true;
        QTest::newRow("no accessibility bus") << "nobus" << notFound << line << false;
    }
    void failures()
    {
        QFETCH(QString, fixture);
        QFETCH(PasteOutcome, outcome);
        QFETCH(QString, line);
        QFETCH(bool, caretPutBack);
        Harness h;
        h.field->text = QStringLiteral("one two one");
        h.field->selection = Range { 11, 0 };
        QString replacement = QStringLiteral("ONE");
        if (fixture == "empty")
            replacement.clear();
        else if (fixture == "untrusted")
            h.trusted = false;
        else if (fixture == "held")
            h.keys.held = [] { return true; };
        else if (fixture == "ambiguous")
            h.field->selection = Range { 5, 0 };
        else if (fixture == "wrong")
            h.field->selectedText = QStringLiteral("two");
        else if (fixture == "refused")
            h.field->selectionSettable = false;
        else if (fixture == "password")
            h.field->role = QStringLiteral("password text");
        else if (fixture == "blind") {
            // With no value the range comes from the caret, 11 - 3 = 8. The selected text cannot
            // confirm that guess either, so it is given up.
            h.field->text.reset();
            h.field->selectedTextReadable = false;
        } else if (fixture == "nobus")
            h.reader.available = false;
        // The capture has to exist before the replacement runs, since the error line is logged
        // during it.
        LogCapture capture(QStringLiteral("paste"));
        QCOMPARE(h.replace("one", replacement), outcome);
        QCOMPARE(capture.lines(LogSeverity::error), QStringList { line });
        QVERIFY(h.keys.posted.isEmpty());
        QCOMPARE(h.pasteboard.writes, 0);
        if (caretPutBack)
            QCOMPARE(h.reader.selectionsSet.last(), (Range { 11, 0 }));
        // The role alone must stop the attempt: no text of a password field may be read.
        if (fixture == "password")
            QCOMPARE(h.reader.textReads, 0);
    }

    // Here the value was readable and showed "one" at 4 to 7. That is enough to paste although the
    // selection cannot be read back, unlike the "blind" failure, where both are missing.
    void unconfirmedSelectionStillPastes()
    {
        Harness h;
        h.field->text = QStringLiteral("say one");
        h.field->selection = Range { 7, 0 };
        h.field->selectedTextReadable = false;
        QCOMPARE(h.replace("one", "two"), PasteOutcome::eventPosted());
        QCOMPARE(h.reader.selectionsSet, (QList<Range> { { 4, 3 } }));
    }

    // With nothing to look for, the field is not touched and the new text goes in at the caret.
    void emptyEarlierTextIsAPlainPaste()
    {
        Harness h;
        QCOMPARE(h.replace("", "fresh"), PasteOutcome::eventPosted());
        QVERIFY(h.reader.selectionsSet.isEmpty());
        QCOMPARE(h.keys.posted, QStringList { "paste" });
    }

    // A paste that holds the gate when the replacement starts goes first, and the raw
    // text is selected only after it: selected earlier, that paste would type over it.
    void selectionWaitsForTheGate()
    {
        Harness h;
        h.field->text = QStringLiteral("one two one");
        // Only the id changes. The pid stays, so the reader still finds the same field for the
        // replacement that follows.
        h.field->selection = Range { 11, 0 };
        // The other paste first brings its target forward, and holds the gate meanwhile.
        h.workspace.onActivate = [&](const QString& id) { h.workspace.frontmost->id = id; };
        bool selectedDuringOtherPaste = false;
        // Looks at the moment "other" reaches the pasteboard: a selection already set by then
        // would be typed over by that paste.
        h.pasteboard.afterWrite = [&] {
            if (h.pasteboard.text() == QStringLiteral("other") && !h.reader.selectionsSet.isEmpty())
                selectedDuringOtherPaste = true;
        };
        std::optional<PasteOutcome> first;
        std::optional<PasteOutcome> second;
        auto other
            = store(h.service.pasteWithOutcome("other", QStringLiteral("org.example.Other"), true, std::nullopt, 150ms),
                &first);
        // Started second, while the other paste already holds the gate. drive() would finish one
        // task before the next began, so both are stored here and share one loop over the clock.
        auto replacing = store(h.service.replacePastedText("one", "ONE", false), &second);
        for (auto t = 0ms; !(first && second) && t < 10s; t += 10ms)
            h.clock.advance(10ms);
        QVERIFY(!selectedDuringOtherPaste);
        QVERIFY(first && *first == PasteOutcome::eventPosted());
        QVERIFY(second && *second == PasteOutcome::eventPosted());
        QCOMPARE(h.keys.posted, (QStringList { "paste", "paste" }));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PastedTextReplacement)

} // namespace PastedTextReplacementTests

#include "tst_PastedTextReplacement.moc"

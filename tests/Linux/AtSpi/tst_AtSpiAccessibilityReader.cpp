/*
 * Runs the AT-SPI reader, the focus probe and the paste service against a separate program with a
 * real window, which the tests steer by commands and whose field they compare with what the reader
 * reports. Each test gets a new target process and begins once that process is frontmost. The
 * reader, workspace, clipboard and service are members that tests share within a run, so a reader
 * time-out set in a test is not put back. Focus and text changes reach the reader some time after
 * the command that caused them, so tests poll for a state before judging it.
 */
#include "Linux/AtSpi/AtSpiAccessibilityReader.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Linux/X11/X11KeystrokeSender.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Paste/FocusedEditableProbe.h"
#include "Paste/FocusedFieldReader.h"
#include "Paste/PasteService.h"
#include "Paste/PasteTargetTracking.h"
#include "support/PasteTargetProcess.h"
#include "support/TestEntry.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QtTest>

namespace AtSpiAccessibilityReaderTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

// The focus reader against a real Qt program on the session's accessibility bus.
class tst_AtSpiAccessibilityReader : public QObject {
    Q_OBJECT
private:
    // The snapshot once the target's focus has reached the reader.
    PasteFocusSnapshot snapshotWhen(const std::function<bool(const PasteFocusSnapshot&)>& ready)
    {
        PasteFocusSnapshot snapshot;
        // The caller judges the last snapshot read, so a time-out shows what was there.
        (void)QTest::qWaitFor(
            [&] {
                // Each try takes a whole new snapshot, and qWaitFor processes events between
                // tries, so news that comes through the event loop can change the next one.
                snapshot = FocusedEditableProbe::snapshot(workspace, &reader);
                return ready(snapshot);
            },
            10000);
        return snapshot;
    }

private slots:
    void init()
    {
        QVERIFY(reader.isAvailable());
        target = std::make_unique<PasteTargetProcess>(QStringLiteral(QUORVIK_PASTE_TARGET));
        QVERIFY2(target->start(), "the paste target did not come up with the focus");
        // The workspace has to see the target in front as well, since snapshots start from the
        // frontmost application. The answer may be empty while windows change, hence the check
        // before processID is read.
        QTRY_VERIFY_WITH_TIMEOUT(
            workspace.frontmostApplication() && workspace.frontmostApplication()->processID == target->pid(), 10000);
    }
    void cleanup()
    {
        // A paste can leave a clipboard restore pending in the shared service. Waiting for it here
        // keeps it from running into the next test's paste.
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        target.reset();
    }

    // A dictation's whole check: the snapshot, the paste, the count read back 300 ms
    // after the keystroke.
    void pastedEmojiIsVerified()
    {
        // Starting from an empty field makes the character delta below equal to the pasted length.
        QVERIFY(target->setField(QString()));
        service.setAccessibilityReader(&reader);
        const auto snapshot = snapshotWhen([](const auto& s) { return s.characterCount == 0; });
        QCOMPARE(snapshot.characterCount, 0);
        const QString text = QStringLiteral("hi 👋");
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome(text, {}, false, 150ms)), PasteOutcome::eventPosted());
        // The attempt carries the snapshot taken before the paste, because the report measures the
        // field's growth from that snapshot's count.
        PasteAttempt attempt { snapshot, PasteAttempt::Result::posted(ContinuousClock::now()), 0 };
        PasteTargetTracking tracking(&reader, workspace);
        const auto body = QCoro::waitFor(
            tracking.makeReport(attempt, PasteTrackingContext { QUuid::createUuid(), std::nullopt, text.size() }));
        QCOMPARE(body.outcome, QStringLiteral("verified"));
        QCOMPARE(body.verifyDelayMs, 300);
        // Three units for "hi " and a surrogate pair for the wave make 5; the field went from 0 to
        // 5, so the delta is 5 too.
        QCOMPARE(body.textLength, 5);
        QCOMPARE(body.fieldCharDelta, 5);
        QCOMPARE(target->field(), text);
    }

    void replacementLandsInPlace()
    {
        QVERIFY(target->setField(QStringLiteral("one two one")));
        // The text is 11 units long, so the caret goes to its end, right behind the second "one"
        // at 8 to 11.
        QCOMPARE(target->ask("caret 11"), "ok");
        service.setAccessibilityReader(&reader);
        // Only the wait matters here, not the snapshot: setting the field leaves its text
        // selected, and the replacement must not start before the reader sees the bare caret.
        snapshotWhen([](const auto& s) { return s.selectedLength == 0; });
        QCOMPARE(QCoro::waitFor(service.replacePastedText(QStringLiteral("one"), QStringLiteral("ONE"), false)),
            PasteOutcome::eventPosted());
        // The first "one" has to survive, which shows that the replacement works back from the
        // caret and not by searching from the start. The outcome only says that the keys were
        // posted, so the field is polled.
        QTRY_COMPARE(target->field(), QStringLiteral("one two ONE"));
    }

    void lineEditIsEditableWithCounts()
    {
        QVERIFY(target->setField(QStringLiteral("hello 👋")));
        const auto snapshot = snapshotWhen([](const auto& s) { return s.characterCount == 8; });
        QCOMPARE(snapshot.focus, EditableFocus::editable);
        qInfo() << "a line edit's role:" << snapshot.role.value_or(QStringLiteral("-"));
        QCOMPARE(snapshot.characterCount, 8); // UTF-16 units, the wave counting two
        // The target selects the whole text when its field is set, so the selection is as long as
        // the text.
        QCOMPARE(snapshot.selectedLength, 8);
        QVERIFY(snapshot.targetApp && snapshot.targetApp->bundleID);
        QCOMPARE(reader.text(snapshot.element).value_or(QString()), QStringLiteral("hello 👋"));

        // The edit watching's reads of the same field.
        FocusedFieldReader fields(&reader, workspace);
        const auto focused = fields.focusedElement();
        QVERIFY(focused.hasValue());
        // The field reader finds the focus by its own call, and must arrive at the same element as
        // the probe did.
        QVERIFY(fields.isSameElement(focused.value(), FocusedFieldElement { snapshot.element }));
        QCOMPARE(fields.string("AXRole", focused.value()).value(), QStringLiteral("text"));
        QCOMPARE(fields.string("AXValue", focused.value()).value(), QStringLiteral("hello 👋"));
        // A range is a start and a length, not a start and an end.
        QCOMPARE(fields.selectedRange(focused.value()).value(), (AccessibilityReader::Range { 0, 8 }));

        QCOMPARE(target->ask("caret 6"), "ok");
        // A failed read becomes { -1, -1 }, which can't equal the expected caret, so the
        // comparison is simply tried again.
        QTRY_COMPARE(reader.selectedRange(snapshot.element).value_or(AccessibilityReader::Range { -1, -1 }),
            (AccessibilityReader::Range { 6, 0 }));
        // A selection set in UTF-16 units lands on the wave whatever the toolkit counts.
        QVERIFY(reader.setSelectedRange(snapshot.element, { 6, 2 }));
        // "hello " fills units 0 to 5, so { 6, 2 } is exactly the wave's surrogate pair. To a
        // toolkit that counts characters the same selection is one long, and passing the 2 on
        // unconverted would reach past the end.
        QTRY_COMPARE(reader.selectedText(snapshot.element).value_or(QString()), QStringLiteral("👋"));
    }

    void buttonIsNotEditable()
    {
        QCOMPARE(target->ask("focus button"), "ok");
        const auto snapshot = snapshotWhen([](const auto& s) { return s.role == QStringLiteral("push button"); });
        QCOMPARE(snapshot.role, QStringLiteral("push button"));
        QCOMPARE(snapshot.focus, EditableFocus::notEditable);
        // A missing count differs from a count of 0, which is what an empty text field gives.
        QVERIFY(!snapshot.characterCount);
    }

    void passwordIsCountedNeverRead()
    {
        QCOMPARE(target->ask("focus password"), "ok");
        const auto snapshot = snapshotWhen([](const auto& s) { return s.role == QStringLiteral("password text"); });
        QCOMPARE(snapshot.role, QStringLiteral("password text"));
        QCOMPARE(snapshot.focus, EditableFocus::editable);
        QCOMPARE(snapshot.characterCount, 6);
        // The length of a password may be reported, but both ways to its contents, the whole text
        // and the selection, have to fail.
        QVERIFY(!reader.text(snapshot.element));
        QVERIFY(!reader.selectedText(snapshot.element));
    }

    void blockedTargetIsNotResponding()
    {
        QVERIFY(target->setField(QStringLiteral("x")));
        const auto snapshot = snapshotWhen([](const auto& s) { return s.characterCount == 1; });
        // The element must be found before the target blocks, since the reads below need one to
        // ask about.
        QVERIFY(snapshot.element);
        QCOMPARE(target->ask("block 4000"), "ok");
        // The probe's own time-out is set by hand because the next two reads go to the reader
        // without passing through the probe.
        reader.setTimeout(FocusedEditableProbe::messageTimeout);
        QElapsedTimer timer;
        timer.start();
        const auto count = reader.characterCount(snapshot.element);
        QCOMPARE(count.error(), AccessibilityError::notResponding);
        FocusedFieldReader fields(&reader, workspace);
        QCOMPARE(fields.string("AXValue", FocusedFieldElement { snapshot.element }).kind(),
            FocusedFieldRead<QString>::Kind::notResponding);
        const auto hung = FocusedEditableProbe::snapshot(workspace, &reader);
        qInfo() << "a hung target's read and snapshot took" << timer.elapsed() << "ms";
        // A target that doesn't answer gives unknown, not notEditable: silence says nothing about
        // the field.
        QCOMPARE(hung.focus, EditableFocus::unknown);
        // The timer spans both reads and the snapshot. The target stays blocked for 4000 ms, so
        // ending below 2000 ms means that they gave up by themselves and did not wait for it to
        // wake.
        QVERIFY2(timer.elapsed() < 2000, "the reads waited past their time-outs");
    }

    // A look at the focus taken while a dictation's answer is on its way stands for the
    // paste's snapshot only while nothing says the focus moved: the same window in
    // front and no focus news. Then the target is not asked again (here it could not
    // answer: it is blocked); otherwise it is, and the snapshot is of where the focus is.
    void anticipatedFocusStandsUntilItMoves_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("the focus stays") << QString();
        QTest::newRow("to a button of the same window") << QStringLiteral("button");
        QTest::newRow("to another program's window") << QStringLiteral("window");
    }
    void anticipatedFocusStandsUntilItMoves()
    {
        QFETCH(QString, move);
        QVERIFY(target->setField(QStringLiteral("x")));
        service.setAccessibilityReader(&reader);
        // The target's own focus news is in before the look.
        QTRY_VERIFY_WITH_TIMEOUT(reader.focusNewsHeard() > 0, 10000);
        QCOMPARE(snapshotWhen([](const auto& s) { return s.characterCount == 1; }).characterCount, 1);
        // This takes the early look that focusedPasteSnapshot() below may use in place of a new
        // one.
        service.anticipatePaste();

        std::unique_ptr<PasteTargetProcess> other;
        if (move.isEmpty()) {
            // The block comes after the look, so a count of 1 can only be the one already taken;
            // asking again would give an unknown focus.
            QCOMPARE(target->ask("block 4000"), "ok");
        } else if (move == QLatin1String("button")) {
            // The counter is read before the command, so news that arrives before the wait starts
            // still counts as a change.
            const quint64 news = reader.focusNewsHeard();
            QCOMPARE(target->ask("focus button"), "ok");
            QTRY_VERIFY_WITH_TIMEOUT(reader.focusNewsHeard() != news, 10000);
        } else {
            other = std::make_unique<PasteTargetProcess>(QStringLiteral(QUORVIK_PASTE_TARGET));
            QVERIFY2(other->start(), "the second target did not come up with the focus");
            QTRY_VERIFY_WITH_TIMEOUT(
                workspace.frontmostApplication() && workspace.frontmostApplication()->processID == other->pid(), 10000);
            // Three units against the first target's one let the count tell which program's field
            // was read.
            QVERIFY(other->setField(QStringLiteral("two")));
        }
        const PasteFocusSnapshot snapshot = QCoro::waitFor(service.focusedPasteSnapshot());
        if (move.isEmpty()) {
            QCOMPARE(snapshot.focus, EditableFocus::editable);
            QCOMPARE(snapshot.characterCount, 1);
            QVERIFY(snapshot.element);
        } else if (move == QLatin1String("button")) {
            QCOMPARE(snapshot.role, QStringLiteral("push button"));
            QCOMPARE(snapshot.focus, EditableFocus::notEditable);
        } else {
            QCOMPARE(snapshot.focus, EditableFocus::editable);
            QCOMPARE(snapshot.characterCount, 3);
        }
    }

    // What the reader keeps of a program never answers for it once it has ended.
    void endedProgramIsNotFound()
    {
        const qint64 pid = target->pid();
        // A lookup that succeeds first gives the reader something to keep, without which the test
        // would prove nothing.
        QVERIFY(reader.application(pid));
        target.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!reader.application(pid), 10000);
        // An ended program is reported as failed, not as notResponding, which is for one that is
        // there but silent.
        QCOMPARE(reader.application(pid).error(), AccessibilityError::failed);
    }

    void ownWindowIsNeverMessaged()
    {
        QLineEdit own;
        own.show();
        own.activateWindow();
        own.setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(workspace.frontmostApplication()
                && workspace.frontmostApplication()->processID == QCoreApplication::applicationPid(),
            10000);
        QElapsedTimer timer;
        timer.start();
        reader.setTimeout(5000ms); // a message to ourselves would wait this long
        QCOMPARE(reader.application(QCoreApplication::applicationPid()).error(), AccessibilityError::failed);
        const auto snapshot = FocusedEditableProbe::snapshot(workspace, &reader);
        QCOMPARE(snapshot.focus, EditableFocus::unknown);
        QVERIFY(!snapshot.role);
        QCOMPARE(FocusedFieldReader(&reader, workspace).focusedElement().kind(),
            FocusedFieldRead<FocusedFieldElement>::Kind::missing);
        // Our main thread is busy in these calls and could not answer a message to itself, so a
        // single one would use up the 5000 ms time-out. Staying below 1000 ms shows that none was
        // waited for.
        QVERIFY(timer.elapsed() < 1000);
    }

private:
    AtSpiAccessibilityReader reader;
    DesktopWorkspace workspace;
    std::unique_ptr<PasteTargetProcess> target;
    X11Pasteboard pasteboard;
    X11KeystrokeSender keys;
    // Members are built in order of declaration and destroyed in reverse, so the service has to
    // stay below the clipboard, keys and workspace it is given.
    PasteService service { pasteboard, keys, workspace, [] { return true; } };
};

QUORVIK_TEST_MAIN(tst_AtSpiAccessibilityReader)

} // namespace AtSpiAccessibilityReaderTests

#include "tst_AtSpiAccessibilityReader.moc"

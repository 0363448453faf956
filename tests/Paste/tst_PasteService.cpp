/*
 * Runs the paste service through its successes, refusals and races, on fakes and a clock that the
 * tests move by hand. An ordinary paste passes the operation gate, waits for an earlier restore,
 * puts the text on the clipboard, posts the keystroke and gives the user's contents back half a
 * second later. A selection rewrite holds the same gate while it copies, asks a provider and
 * pastes the answer. Tests change the fakes' fields and hooks to make something happen between two
 * steps, then compare the outcome, the log, the clipboard and the posted keys. Set hooks before
 * starting the operation they are meant to disturb.
 */
#include "Paste/PasteService.h"
#include "support/FakeAccessibilityReader.h"
#include "support/FakeKeystrokeSender.h"
#include "support/FakePasteboard.h"
#include "support/FakeWorkspace.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace PasteServiceTests {

using namespace quorvik;
using namespace std::chrono_literals;
using quorvik::test::FakeAccessibilityReader;
using quorvik::test::FakeKeystrokeSender;
using quorvik::test::FakePasteboard;
using quorvik::test::FakeWorkspace;
using quorvik::test::LogCapture;
using quorvik::test::ManualClock;
using K = PasteFailure::Kind;

namespace {

// Three formats, so a restore that brings back only the plain text is caught. The PNG bytes
// contain a zero, and the explicit length of 8 keeps it and the byte after it; without the length
// the array would end after 6 bytes. "mine" is the plain text the tables expect when the user's
// clipboard survives.
const PasteboardItem userItem { { "text/html", "<b>mine</b>" }, { "image/png", QByteArray("\x89PNG\r\n\0\1", 8) },
    { "text/plain", "mine" } };

// Turns a task into a value that can be polled from ordinary code. QCoro tasks start at once, so
// out may be filled before this returns; otherwise it is filled when the task resumes and ends.
// The pointed-to optional has to outlive the task.
template <typename T> QCoro::Task<> store(QCoro::Task<T> task, std::optional<T>* out)
{
    *out = co_await std::move(task);
}

// The service on fakes and a clock that moves only when driven.
struct Harness {
    // The service is built from the members above it, so they have to stay declared before it.
    FakePasteboard pasteboard;
    FakeKeystrokeSender keys;
    FakeWorkspace workspace;
    ManualClock clock;
    std::function<bool()> trusted = [] { return true; };
    // The lambda looks up trusted at each call, so a test can replace that function after the
    // service exists. It holds this, which ties a Harness to the place where it was built.
    PasteService service { pasteboard, keys, workspace, [this] { return trusted(); }, clock.clock() };

    Harness()
    {
        // The frontmost application has no process ID and no window class here. Tests about
        // terminals and focus replace it with one that has them.
        pasteboard.item = userItem;
        workspace.frontmost = Workspace::FrontmostApplication { QString("org.example.Editor"), "Editor", 7 };
    }

    // Runs the task, moving the clock 10 ms at a time, until it ends.
    template <typename T> std::optional<T> drive(QCoro::Task<T> task, std::chrono::milliseconds limit = 10s)
    {
        // Empty on return means that the limit passed before the task ended.
        std::optional<T> out;
        auto running = store(std::move(task), &out);
        // The result is tested before the clock moves, so a task that ends at once uses no time.
        // At 10 ms a step, the default limit allows 1000 steps.
        for (auto t = 0ms; !out && t < limit; t += 10ms)
            clock.advance(10ms);
        return out;
    }
    PasteOutcome paste(const QString& text, bool keep = false, std::optional<QString> target = {},
        std::optional<ContinuousInstant> deadline = {}, std::chrono::milliseconds wait = 150ms)
    {
        // value() throws if the paste has not ended within the default ten seconds of manual time,
        // so a stuck paste fails the test instead of passing as an outcome.
        return drive(service.pasteWithOutcome(text, target, keep, deadline, wait)).value();
    }
};

} // namespace

// Qt Test runs these private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name, which then runs once for each row.
class tst_PasteService : public QObject {
    Q_OBJECT
private slots:
    void outcomesAndReasons();
    void failures_data();
    void failures();
    void postedPasteRestoresEveryFormat();
    void emptyClipboardStaysEmpty();
    void keepOnClipboardSchedulesNothing();
    void silentOwnerLeavesTheTextOnTheClipboard();
    void loanEndings();
    void pastesInQuickSuccessionGiveTheOriginalBack();
    void failedRestoreIsLogged();
    void gateHandsOverInArrivalOrder();
    void selectionRewrite_data();
    void selectionRewrite();
    void providerErrorPassesThrough();
    void pasteWaitsForARewrite();
    void terminalTakesShiftedKeys_data();
    void terminalTakesShiftedKeys();
    void snapshotChoosesTheKeysOfThePasteAfterIt();
    void typingLeavesTheClipboardAlone_data();
    void typingLeavesTheClipboardAlone();
};

void tst_PasteService::outcomesAndReasons()
{
    const auto frontmost = PasteFailure::targetUnavailable("frontmost");
    const auto editor = PasteFailure::targetUnavailable("org.example.Editor");
    QVERIFY(!(frontmost == editor));
    // The two failures differ by target, but their reported reason is the same: the application's
    // identifier stays out of it.
    QCOMPARE(frontmost.reportReason(), editor.reportReason());
    // The same reason with a different result is not equal. Whether the text is waiting on the
    // clipboard is part of the outcome.
    QVERIFY(!(PasteOutcome::clipboardOnly(PasteFailure::of(K::deadlineExceeded))
        == PasteOutcome::failed(PasteFailure::of(K::deadlineExceeded))));
    QVERIFY(PasteOutcome::eventPosted().eventWasPosted());
    QVERIFY(!PasteOutcome::eventPosted().failure());
    QCOMPARE(PasteOutcome::failed(PasteFailure::of(K::emptyText)).failure(), PasteFailure::of(K::emptyText));

    QStringList reasons;
    // Walks the enum by number, which needs kinds without gaps and previousPasteNotFound as the
    // last. A kind added in the middle shifts the expected list, while one added after the last is
    // not visited until this bound moves.
    for (int k = 0; k <= int(K::previousPasteNotFound); ++k)
        reasons << PasteFailure::of(K(k)).reportReason();
    QCOMPARE(reasons,
        (QStringList { "target_unavailable", "empty_text", "accessibility_permission_missing", "clipboard_write_failed",
            "clipboard_changed_before_paste", "modifier_keys_still_held", "deadline_exceeded", "event_creation_failed",
            "previous_paste_not_found" }));
}

// `setup` names a scripted situation; `clipboard` is the plain text left on it.
void tst_PasteService::failures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<PasteOutcome>("outcome");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("clipboard");

    // The two helpers mirror what the user is left with. In the rows below, failed goes with a
    // clipboard that doesn't hold the transcription, and clipboardOnly with one that does, so it
    // can still be pasted by hand.
    const auto failed = [](K k) { return PasteOutcome::failed(PasteFailure::of(k)); };
    const auto kept = [](K k) { return PasteOutcome::clipboardOnly(PasteFailure::of(k)); };
    const QString preflight = "Paste preflight failed; transcription kept on clipboard";
    // An empty setup name matches no branch in failures(), so the service runs on the default
    // harness.
    QTest::newRow("empty text") << ""
                                << "" << failed(K::emptyText) << "Empty text; skipping paste"
                                << "mine";
    QTest::newRow("deadline passed") << "deadline passed"
                                     << "hello" << failed(K::deadlineExceeded)
                                     << "Paste deadline expired before clipboard transaction"
                                     << "mine";
    QTest::newRow("not trusted") << "untrusted"
                                 << "hello" << kept(K::accessibilityPermissionMissing) << preflight << "hello";
    QTest::newRow("write fails") << "write fails"
                                 << "hello" << failed(K::clipboardWriteFailed)
                                 << "Couldn't place transcription on the clipboard"
                                 << "mine";
    QTest::newRow("target gone") << "target gone"
                                 << "hello"
                                 << PasteOutcome::clipboardOnly(PasteFailure::targetUnavailable("org.example.Gone"))
                                 << "Paste target org.example.Gone no longer running\n" + preflight << "hello";
    // The time comes from the manual clock, so the line can be compared exactly. The wait ends at
    // a check after the cap, 160 ms against 150, not at the cap itself.
    QTest::newRow("modifiers held") << "held"
                                    << "hello" << kept(K::modifierKeysStillHeld)
                                    << "Modifier-clear deadline hit after 160 ms (cap 150 ms); shortcut suppressed\n"
            + preflight << "hello";
    QTest::newRow("no frontmost window") << "no window"
                                         << "hello"
                                         << PasteOutcome::clipboardOnly(PasteFailure::targetUnavailable("frontmost"))
                                         << preflight << "hello";
    // This one is failed and not clipboardOnly, because the newer copy has replaced the
    // transcription and must not be overwritten to bring it back.
    QTest::newRow("changed before the keystroke")
        << "changed"
        << "hello" << failed(K::clipboardChangedBeforePaste) << "Clipboard changed before ⌘V could be posted"
        << "theirs";
    QTest::newRow("trust lost before the keystroke")
        << "trust lost"
        << "hello" << kept(K::accessibilityPermissionMissing)
        << "Accessibility permission changed before ⌘V; transcription kept on clipboard"
        << "hello";
    QTest::newRow("modifier pressed before the keystroke")
        << "pressed late"
        << "hello" << kept(K::modifierKeysStillHeld)
        << "Modifier key became active before ⌘V; transcription kept on clipboard"
        << "hello";
    QTest::newRow("no events") << "no events"
                               << "hello" << kept(K::eventCreationFailed)
                               << "Couldn't create the ⌘V event sequence; transcription kept on clipboard"
                               << "hello";
    QTest::newRow("deadline passed at the gate")
        << "gate"
        << "hello" << failed(K::deadlineExceeded) << "Paste deadline expired while waiting for clipboard ownership"
        << "mine";
    QTest::newRow("deadline passed waiting for the restore")
        << "restore"
        << "hello" << failed(K::deadlineExceeded)
        << "Clipboard restored after target paste window\nPaste deadline expired while waiting for clipboard restore"
        << "mine";
    // The write failure is reported ahead of the missing permission. Reporting clipboardOnly here
    // would promise a text that is not on the clipboard.
    QTest::newRow("not trusted, write fails")
        << "untrusted, write fails"
        << "hello" << failed(K::clipboardWriteFailed) << "Couldn't place transcription on the clipboard"
        << "mine";
    QTest::newRow("target activated") << "target activated"
                                      << "hello" << PasteOutcome::eventPosted()
                                      << "Re-activated paste target org.example.Other before pasting\n"
                                         "Posted 5 chars; clipboard restore scheduled"
                                      << "hello";
    // Activation is accepted, but nothing changes the frontmost application, so the service has to
    // look again instead of relying on the accepted request.
    QTest::newRow("target stays behind") << "target stays behind"
                                         << "hello"
                                         << PasteOutcome::clipboardOnly(
                                                PasteFailure::targetUnavailable("org.example.Other"))
                                         << "Paste target org.example.Other did not become frontmost\n" + preflight
                                         << "hello";
    QTest::newRow("target refuses") << "target refuses"
                                    << "hello"
                                    << PasteOutcome::clipboardOnly(PasteFailure::targetUnavailable("org.example.Other"))
                                    << "Paste target org.example.Other rejected activation\n" + preflight << "hello";
    QTest::newRow("trust lost during the wait")
        << "trust lost early"
        << "hello" << kept(K::accessibilityPermissionMissing) << preflight << "hello";
    // The deadline of 50 ms ends the wait before the cap of 150 ms does. The reason is still the
    // held modifier, and the log line about the cap is absent.
    QTest::newRow("deadline passed during the wait")
        << "held past the deadline"
        << "hello" << kept(K::modifierKeysStillHeld) << preflight << "hello";
    QTest::newRow("deadline passed after the write")
        << "late write"
        << "hello" << kept(K::deadlineExceeded) << "Paste deadline expired before ⌘V; transcription kept on clipboard"
        << "hello";
    QTest::newRow("deadline passed at the last moment")
        << "last moment"
        << "hello" << kept(K::deadlineExceeded)
        << "Paste deadline expired at final event-post boundary; transcription kept on clipboard"
        << "hello";
    // Characters are counted as a reader sees them. Two words of 5 letters and two spaces make 12,
    // and the thumb with its skin tone adds 1, which gives 13. The same text has 16 UTF-16 units,
    // so QString::size() would not match.
    QTest::newRow("posted") << ""
                            << "héllo wörld 👍🏽" << PasteOutcome::eventPosted()
                            << "Posted 13 chars; clipboard restore scheduled"
                            << "héllo wörld 👍🏽";
}

void tst_PasteService::failures()
{
    QFETCH(QString, setup);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    Harness h;
    std::optional<QString> target;
    std::optional<ContinuousInstant> deadline;
    // The counters let a hook change its answer at a chosen check. The lambdas hold them by
    // reference, so they have to live until the paste below has ended.
    int trustChecks = 0, modifierChecks = 0;
    const auto soon = h.clock.now + 100ms;
    // The harness is passed as an argument, which the coroutine keeps across the sleep. The gate
    // is freed after 200 ms, later than the 100 ms deadline, so the paste gets its turn too late.
    auto leaveLater = [](Harness* h) -> QCoro::Task<> {
        co_await h->clock.clock().sleep(200ms);
        h->service.gate().leave();
    };
    // A deadline equal to the present moment already counts as passed.
    if (setup == "deadline passed")
        deadline = h.clock.now;
    else if (setup == "gate") {
        // Another transaction holds the gate past the deadline.
        auto enter = h.service.gate().enter();
        // Entering a free gate finishes without a turn of the event loop, so the gate is already
        // taken when the paste starts.
        QVERIFY(h.service.gate().isOccupied());
        leaveLater(&h);
        deadline = soon;
    } else if (setup == "restore") {
        // The previous paste's loan is still out; its restore comes after the deadline.
        QCOMPARE(h.paste("first"), PasteOutcome::eventPosted());
        // Forget the first paste's keystroke, or the check at the end would take it for one sent
        // by the paste under test.
        h.keys.posted.clear();
        // Counted from the current time, because the first paste may have moved the clock since
        // soon was set. The restore is due after 500 ms, well after these 100 ms.
        deadline = h.clock.now + 100ms;
    } else if (setup == "untrusted, write fails") {
        h.trusted = [] { return false; };
        h.pasteboard.failWrites = true;
    } else if (setup == "target activated" || setup == "target stays behind" || setup == "target refuses") {
        target = "org.example.Other";
        // The target comes to the front only through this hook. In the "target stays behind" case
        // neither branch applies, so activation has no effect.
        if (setup == "target activated")
            h.workspace.onActivate = [&](const QString& id) {
                h.workspace.frontmost = Workspace::FrontmostApplication { id, "Other", 8 };
            };
        else if (setup == "target refuses")
            h.workspace.activation = Workspace::Activation::refused;
    } else if (setup == "trust lost early")
        h.trusted = [&] { return ++trustChecks < 2; };
    else if (setup == "held past the deadline") {
        h.keys.held = [] { return true; };
        deadline = h.clock.now + 50ms;
    } else if (setup == "late write") {
        // The write itself uses up the remaining time. The preflight has passed by then, and the
        // next look at the deadline finds the clock exactly on it.
        deadline = soon;
        h.pasteboard.afterWrite = [&] { h.clock.now = soon; };
    } else if (setup == "last moment") {
        // The clock passes the deadline between the last checks, at the modifier test.
        deadline = soon;
        // The first modifier check leaves the clock alone, so the preflight passes. A later one
        // moves the clock to the deadline and still answers that no key is held, so only a
        // deadline check made after the modifier check can stop the keystroke.
        h.keys.held = [&] {
            if (++modifierChecks > 1)
                h.clock.now = soon;
            return false;
        };
    } else if (setup == "untrusted")
        h.trusted = [] { return false; };
    else if (setup == "write fails")
        h.pasteboard.failWrites = true;
    else if (setup == "target gone") {
        target = "org.example.Gone";
        h.workspace.activation = Workspace::Activation::notRunning;
    } else if (setup == "held")
        h.keys.held = [] { return true; };
    else if (setup == "no window")
        h.workspace.frontmost.reset();
    else if (setup == "changed")
        h.pasteboard.afterWrite = [&] {
            h.pasteboard.afterWrite = {};
            h.pasteboard.otherAppCopies("theirs");
        };
    else if (setup == "trust lost")
        h.trusted = [&] { return ++trustChecks < 3; };
    else if (setup == "pressed late")
        h.keys.held = [&] { return ++modifierChecks > 1; };
    else if (setup == "no events")
        h.keys.pasteWorks = false;

    // Capture starts after the setup, so the lines of an earlier paste are not compared.
    const LogCapture log(QStringLiteral("paste"));
    const PasteOutcome outcome = h.paste(text, false, target, deadline);
    QTEST(outcome, "outcome");
    QTEST(log.lines().join('\n'), "logged");
    QTEST(h.pasteboard.text().value_or(QString()), "clipboard");
    // Whatever ended the paste, the gate must be free again, or the next operation would wait
    // forever.
    QVERIFY(!h.service.gate().isOccupied());
    const bool posted = h.keys.posted.contains("paste");
    // The fake notes the keystroke even when it reports that the events could not be made, so that
    // failure also shows a "paste" entry. The other failures have to stop before the sender is
    // called.
    QCOMPARE(posted, outcome.eventWasPosted() || outcome.reason.kind == K::eventCreationFailed);
}

void tst_PasteService::postedPasteRestoresEveryFormat()
{
    Harness h;
    QCOMPARE(h.paste("hello world"), PasteOutcome::eventPosted());
    QCOMPARE(h.pasteboard.text(), "hello world");
    QVERIFY(h.service.hasPendingRestore());
    const LogCapture log(QStringLiteral("paste"));
    // One millisecond short of the half second, the target may still be reading the clipboard, so
    // the transcription has to be there.
    h.clock.advance(499ms);
    QCOMPARE(h.pasteboard.text(), "hello world");
    h.clock.advance(1ms);
    // The whole item is compared, with the HTML and the image as well as the plain text.
    QCOMPARE(h.pasteboard.item, userItem);
    QCOMPARE(log.lines(), QStringList { "Clipboard restored after target paste window" });
}

void tst_PasteService::emptyClipboardStaysEmpty()
{
    Harness h;
    // An empty clipboard is a known state and is given back as such. Leaving "hello" there would
    // be the result for an owner that didn't answer, which is a different case.
    h.pasteboard.item.clear();
    QCOMPARE(h.paste("hello"), PasteOutcome::eventPosted());
    h.clock.advance(600ms);
    QVERIFY(h.pasteboard.item.isEmpty());
}

// The clipboard's owner did not answer the snapshot: there is nothing to give back,
// and an empty clipboard must not take the place of what it holds.
void tst_PasteService::silentOwnerLeavesTheTextOnTheClipboard()
{
    Harness h;
    // Set before the paste, because the owner is asked for its contents before the transcription
    // takes their place.
    h.pasteboard.ownerSilent = true;
    const LogCapture log(QStringLiteral("paste"));
    QCOMPARE(h.paste("hello"), PasteOutcome::eventPosted());
    QVERIFY(!h.service.hasPendingRestore());
    h.clock.advance(1s);
    QCOMPARE(h.pasteboard.text(), "hello");
    // Counting restores tells "not attempted" from an attempt that happened to leave the same
    // text.
    QCOMPARE(h.pasteboard.restores, 0);
    QCOMPARE(log.lines(LogSeverity::error),
        QStringList { "Posted 5 chars; the clipboard's owner did not answer before the paste, so there is nothing to "
                      "restore: transcription kept on clipboard" });
}

void tst_PasteService::keepOnClipboardSchedulesNothing()
{
    Harness h;
    const LogCapture log(QStringLiteral("paste"));
    // With keep set, no loan is made: the log says "Pasted" and mentions no restore, and a full
    // second later the text is still there.
    QCOMPARE(h.paste("hello", true), PasteOutcome::eventPosted());
    QCOMPARE(log.lines(), QStringList { "Pasted 5 chars; transcription kept on clipboard" });
    QVERIFY(!h.service.hasPendingRestore());
    h.clock.advance(1s);
    QCOMPARE(h.pasteboard.text(), "hello");
}

void tst_PasteService::loanEndings()
{
    // A copy within the half second survives the restore.
    {
        Harness h;
        QCOMPARE(h.paste("hello"), PasteOutcome::eventPosted());
        // Comparing texts would find no difference here and would put the old contents back over
        // the user's copy. The service has to notice that a copy was made, whatever it contains.
        h.pasteboard.otherAppCopies("hello"); // the very same text, copied again
        const LogCapture log(QStringLiteral("paste"));
        h.clock.advance(600ms);
        QCOMPARE(log.lines(), QStringList { "Clipboard changed after paste; preserving newer contents" });
        QCOMPARE(h.pasteboard.text(), "hello");
        QCOMPARE(h.pasteboard.restores, 0);
    }
    // A copy before the next paste supersedes the loan; the next restore gives it back.
    {
        Harness h;
        QCOMPARE(h.paste("first"), PasteOutcome::eventPosted());
        // This copy ends the first loan. The second paste then borrows "copied", so that is what
        // comes back, and the older "mine" is not restored over it.
        h.pasteboard.otherAppCopies("copied");
        const LogCapture log(QStringLiteral("paste"));
        QCOMPARE(h.paste("second"), PasteOutcome::eventPosted());
        QVERIFY(log.lines().contains("Clipboard loan was superseded; preserving newer contents"));
        h.clock.advance(600ms);
        QCOMPARE(h.pasteboard.text(), "copied");
    }
}

void tst_PasteService::pastesInQuickSuccessionGiveTheOriginalBack()
{
    Harness h;
    std::optional<PasteOutcome> first, second;
    // Both pastes start before the event loop turns. The tasks are kept in a and b while their
    // results arrive in the two optionals.
    auto a = store(h.service.pasteWithOutcome("first", {}, false, {}, 150ms), &first);
    auto b = store(h.service.pasteWithOutcome("second", {}, false, {}, 150ms), &second);
    QCoreApplication::processEvents();
    // The first paste finishes without any movement of the clock: with no modifier held there is
    // nothing to wait for.
    QCOMPARE(first, PasteOutcome::eventPosted());
    QVERIFY(!second);
    // The second waits for the first one's restore, then lends the user's contents.
    h.clock.advance(499ms);
    QVERIFY(!second);
    h.clock.advance(1ms);
    QCOMPARE(second, PasteOutcome::eventPosted());
    // If the second paste had taken its snapshot while "first" was still on the clipboard, the
    // last restore would bring back "first" instead of the user's item.
    QCOMPARE(h.pasteboard.text(), "second");
    h.clock.advance(500ms);
    QCOMPARE(h.pasteboard.item, userItem);
}

void tst_PasteService::failedRestoreIsLogged()
{
    Harness h;
    QCOMPARE(h.paste("hello"), PasteOutcome::eventPosted());
    // Switched on after the paste, so only the later restore fails. The posted paste keeps its
    // success, and the failure shows up in the log alone.
    h.pasteboard.failRestores = true;
    const LogCapture log(QStringLiteral("paste"));
    h.clock.advance(600ms);
    QCOMPARE(log.lines(LogSeverity::error), QStringList { "Couldn't restore the clipboard" });
    QVERIFY(log.matching("Clipboard restored").isEmpty());
}

void tst_PasteService::gateHandsOverInArrivalOrder()
{
    PasteOperationGate gate;
    QStringList order;
    // A holder enters and notes its name but doesn't leave. The test calls leave() itself and so
    // decides when the next one gets its turn.
    auto holder = [&](QString name) -> QCoro::Task<> {
        co_await gate.enter();
        order << name;
    };
    auto a = holder("a");
    auto b = holder("b");
    auto c = holder("c");
    // The first holder gets in during its own call. The other two are suspended inside enter(),
    // which is why they are counted as waiters but have not noted a name.
    QCOMPARE(order, QStringList { "a" });
    QCOMPARE(gate.waiterCount(), 2u);
    // Leaving passes the gate to the oldest waiter, and the event loop has to turn before that
    // waiter continues. At this point b holds the gate and c is next, so d has to queue behind c.
    gate.leave();
    QCoreApplication::processEvents();
    // A newcomer never overtakes the waiters.
    auto d = holder("d");
    gate.leave();
    QCoreApplication::processEvents();
    gate.leave();
    QCoreApplication::processEvents();
    QCOMPARE(order, (QStringList { "a", "b", "c", "d" }));
    QVERIFY(gate.isOccupied());
    // With nobody waiting, leaving really frees the gate. Until then it counted as occupied by d.
    gate.leave();
    QVERIFY(!gate.isOccupied());
}

// The focused application answers the copy keystroke with `selection` after `copyMs`
// ("-" copies nothing); `answer` is the provider's; `during` happens while it works.
void tst_PasteService::selectionRewrite_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<int>("copyMs");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("during");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("clipboardAfter");

    using R = SelectionRewriteTransactionResult::Kind;
    // The kind travels through the table as an int and is compared as one. The outcome column is
    // read only for completed rows, so the others leave it empty.
    const int completed = int(R::completed);
    // The spaces around the selection are there to be trimmed: the provider must be asked about
    // "teh cat" alone.
    QTest::newRow("rewritten and pasted") << "  teh cat  " << 30 << "The cat."
                                          << "" << completed << "posted"
                                          << "mine";
    // The copy arrives after 250 ms, so the service has to go on watching the clipboard for at
    // least that long before it decides that nothing is selected.
    QTest::newRow("slow copy still counts") << "teh cat" << 250 << "The cat."
                                            << "" << completed << "posted"
                                            << "mine";
    QTest::newRow("nothing selected") << "-" << 0 << ""
                                      << "" << int(R::noSelection) << ""
                                      << "mine";
    QTest::newRow("only spaces") << " \n " << 20 << ""
                                 << "" << int(R::noSelection) << ""
                                 << "mine";
    // A copy does happen, but its text equals what was on the clipboard before, and the result is
    // the same as for no selection. The provider is not asked, and the user's item is given back.
    QTest::newRow("same as the clipboard") << "mine" << 20 << ""
                                           << "" << int(R::noSelection) << ""
                                           << "mine";
    // The transaction counts as completed because the provider answered. Only its paste fails, and
    // since there is no text worth keeping the original contents return.
    QTest::newRow("empty answer") << "teh cat" << 20 << ""
                                  << "" << completed << "failed empty_text"
                                  << "mine";
    // The user's newer copy wins over both the answer and the original contents: neither is
    // written over it.
    QTest::newRow("user copies meanwhile") << "teh cat" << 20 << "The cat."
                                           << "copy" << completed << "failed clipboard_changed_before_paste"
                                           << "newer";
    // In this row and the next two the answer exists but can't be pasted. It stays on the
    // clipboard for the user, so "mine" doesn't come back.
    QTest::newRow("trust lost meanwhile") << "teh cat" << 20 << "The cat."
                                          << "untrust" << completed << "clipboardOnly accessibility_permission_missing"
                                          << "The cat.";
    QTest::newRow("modifiers held after") << "teh cat" << 20 << "The cat."
                                          << "hold" << completed << "clipboardOnly modifier_keys_still_held"
                                          << "The cat.";
    QTest::newRow("focus moved meanwhile") << "teh cat" << 20 << "The cat."
                                           << "refocus" << completed << "clipboardOnly target_unavailable"
                                           << "The cat.";
    QTest::newRow("modifiers held before") << "teh cat" << 20 << ""
                                           << "held from the start" << int(R::modifierKeysStillHeld) << ""
                                           << "mine";
    QTest::newRow("not trusted") << "teh cat" << 20 << ""
                                 << "untrusted from the start" << int(R::accessibilityPermissionMissing) << ""
                                 << "mine";
    // Only the selection is trimmed. The provider's answer is passed on as it is, spaces and line
    // break included.
    QTest::newRow("answer with spaces") << "teh cat" << 20 << " The cat.\n"
                                        << "" << completed << "posted"
                                        << "mine";
    QTest::newRow("user copies after the paste") << "teh cat" << 20 << "The cat."
                                                 << "copy after" << completed << "posted"
                                                 << "newer";
}

void tst_PasteService::selectionRewrite()
{
    QFETCH(QString, selection);
    QFETCH(int, copyMs);
    QFETCH(QString, answer);
    QFETCH(QString, during);
    Harness h;
    // These situations have to exist before the rewrite starts. The remaining values of during
    // take effect inside the provider, between the copy and the paste.
    if (during == "held from the start")
        h.keys.held = [] { return true; };
    else if (during == "untrusted from the start")
        h.trusted = [] { return false; };
    else if (during == "copy after")
        h.keys.onPaste = [&] { h.pasteboard.otherAppCopies("newer"); };
    const LogCapture log(QStringLiteral("paste"));
    h.keys.onCopy = [&] {
        if (selection == "-")
            return;
        // The application copies after a while, as a real one does.
        auto later = [](Harness* h, QString text, int ms) -> QCoro::Task<> {
            // The pointer, text and delay are parameters on purpose. The lambda object is gone
            // when the copy hook returns, while its coroutine is still asleep, so captured values
            // would no longer be there.
            co_await h->clock.clock().sleep(std::chrono::milliseconds(ms));
            h->pasteboard.otherAppCopies(text);
        };
        later(&h, selection, copyMs);
    };
    QStringList asked;
    auto provider = [&](QString text) -> QCoro::Task<tl::expected<QString, SelectionRewriteProviderError>> {
        asked << text;
        // The provider is the one step with time for the world to change. What happens here must
        // be noticed by the checks that follow its answer, since those before the copy have
        // already passed.
        if (during == "copy")
            h.pasteboard.otherAppCopies("newer");
        else if (during == "untrust")
            h.trusted = [] { return false; };
        else if (during == "hold")
            h.keys.held = [] { return true; };
        else if (during == "refocus")
            h.workspace.frontmost = Workspace::FrontmostApplication { QString("org.example.Chat"), "Chat", 9 };
        co_return QString(answer); // a copy: g++ 12 would move out of the captured string
    };

    const auto result = h.drive(h.service.performSelectionRewrite(provider));
    // The outer test says that the rewrite ended within the limit, the inner one that the provider
    // returned no error.
    QVERIFY(result && result->has_value());
    const auto& r = **result;
    QTEST(int(r.kind), "kind");
    if (r.kind == SelectionRewriteTransactionResult::Kind::completed) {
        QCOMPARE(asked, QStringList { selection.trimmed() });
        QCOMPARE(r.captured, selection.trimmed());
        QCOMPARE(r.rewritten, answer);
        // Folds the paste into one string for the table, for example "failed empty_text" or
        // "clipboardOnly target_unavailable".
        const QString outcome = r.paste.eventWasPosted()
            ? QStringLiteral("posted")
            : QStringLiteral("%1 %2").arg(
                r.paste.kind == PasteOutcome::Kind::failed ? "failed" : "clipboardOnly", r.paste.reason.reportReason());
        QTEST(outcome, "outcome");
        // The named target is the application that was in front when the rewrite began, not the
        // one the user moved to.
        if (during == "refocus")
            QCOMPARE(r.paste.reason.target, "org.example.Editor");
    } else {
        // Without a usable selection the provider must not be called at all.
        QVERIFY(asked.isEmpty());
    }
    // Gives a scheduled restore time to run, so the table states the clipboard's final contents.
    h.clock.advance(1s);
    QTEST(h.pasteboard.text().value_or(QString()), "clipboardAfter");
    if (selection == "-")
        QCOMPARE(h.pasteboard.restores, 0); // nothing was copied: the clipboard stays its owner's
    QCOMPARE(h.keys.posted.contains("paste"),
        r.kind == SelectionRewriteTransactionResult::Kind::completed && r.paste.eventWasPosted());
    // The line belongs to a copy made after the paste. A copy made while the provider works ends
    // as a failed paste and must not log it as well.
    QCOMPARE(log.matching("Selection rewrite clipboard was superseded").size(), during == "copy after" ? 1 : 0);
    QVERIFY(!h.service.gate().isOccupied());
}

void tst_PasteService::providerErrorPassesThrough()
{
    Harness h;
    // The application answers inside the keystroke itself, so the new contents are there by the
    // first look at the clipboard.
    h.keys.onCopy = [&] { h.pasteboard.otherAppCopies("teh cat"); };
    auto provider = [](QString) -> QCoro::Task<tl::expected<QString, SelectionRewriteProviderError>> {
        co_return tl::make_unexpected(SelectionRewriteProviderError(RewriteError::usageLimitReached()));
    };
    const auto result = h.drive(h.service.performSelectionRewrite(provider));
    QVERIFY(result && !result->has_value());
    // The provider's own error arrives unchanged inside the variant, so a caller can tell a usage
    // limit from other failures.
    QCOMPARE(std::get<RewriteError>(result->error()), RewriteError::usageLimitReached());
    // By then the selection had replaced the user's contents. The error path has to put them back
    // and release the gate, just as a completed rewrite does.
    QCOMPARE(h.pasteboard.text(), "mine");
    QVERIFY(!h.service.gate().isOccupied());
}

void tst_PasteService::pasteWaitsForARewrite()
{
    Harness h;
    h.keys.onCopy = [&] { h.pasteboard.otherAppCopies("teh cat"); };
    // The provider takes a second; the paste asked for meanwhile waits at the gate.
    auto provider = [&h](QString) -> QCoro::Task<tl::expected<QString, SelectionRewriteProviderError>> {
        co_await h.clock.clock().sleep(1s);
        co_return QStringLiteral("The cat.");
    };
    std::optional<tl::expected<SelectionRewriteTransactionResult, SelectionRewriteProviderError>> rewrite;
    std::optional<PasteOutcome> paste;
    // The order matters: the rewrite takes the gate first, and the paste started after it has to
    // queue.
    auto a = store(h.service.performSelectionRewrite(provider), &rewrite);
    auto b = store(h.service.pasteWithOutcome("hello", {}, false, {}, 150ms), &paste);
    h.clock.advance(900ms);
    QVERIFY(!rewrite);
    QVERIFY(!paste);
    // At 900 ms the provider is still working on its second. A paste that slipped through now
    // would show as a second entry and would replace the clipboard in the middle of the rewrite.
    QCOMPARE(h.keys.posted, QStringList { "copy" });
    // Small steps stop the clock soon after the rewrite ends, with at most another second allowed.
    for (int i = 0; i < 100 && !rewrite; ++i)
        h.clock.advance(10ms);
    QVERIFY(rewrite && rewrite->has_value());
    QCOMPARE((*rewrite)->paste, PasteOutcome::eventPosted());
    // One more step lets the waiting paste take the gate and finish.
    h.clock.advance(10ms);
    QCOMPARE(paste, PasteOutcome::eventPosted());
    // The first "paste" belongs to the rewrite and the second to the plain paste, which posted
    // nothing until the rewrite was over.
    QCOMPARE(h.keys.posted, (QStringList { "copy", "paste", "paste" }));
    // The paste lent the user's contents, which the rewrite had given back.
    h.clock.advance(600ms);
    QCOMPARE(h.pasteboard.item, userItem);
}

// Paste and copy go to a focused terminal as Ctrl+Shift+V and Ctrl+Shift+C (its Ctrl+C
// interrupts); a focus that can't be read keeps the usual keys.
void tst_PasteService::terminalTakesShiftedKeys_data()
{
    // The suffix is what the fake sender adds to the name of a keystroke for the kind of target it
    // was given. An empty one stands for the usual keys.
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("busAvailable");
    QTest::addColumn<QString>("windowClass"); // empty: the window has none
    QTest::addColumn<QString>("suffix");
    QTest::newRow("terminal") << "terminal" << true << ""
                              << " in terminal";
    QTest::newRow("text field") << "entry" << true << "Gedit"
                                << "";
    // The node does have the terminal role, but with the bus unavailable it can't be read, and
    // without a window class there is no other sign of a terminal.
    QTest::newRow("no accessibility bus") << "terminal" << false << ""
                                          << "";
    QTest::newRow("role unreadable") << "" << true << ""
                                     << "";
    // Terminals that say nothing on the bus are known by their class.
    QTest::newRow("xterm") << "" << false << "XTerm"
                           << " of the primary selection";
    QTest::newRow("konsole") << "" << false << "konsole"
                             << " in terminal";
    // Both signs are present and the window class wins. The role alone would choose the general
    // terminal keys, as in the first row.
    QTest::newRow("xterm saying it is a terminal") << "terminal" << true << "XTerm"
                                                   << " of the primary selection";
}

void tst_PasteService::terminalTakesShiftedKeys()
{
    QFETCH(QString, role);
    QFETCH(bool, busAvailable);
    QFETCH(QString, windowClass);
    QFETCH(QString, suffix);
    Harness h;
    FakeAccessibilityReader reader;
    reader.available = busAvailable;
    auto app = FakeAccessibilityReader::node();
    // An empty role in the table becomes a node without a role, which differs from a node whose
    // role is an empty string.
    app->focused = AccessibilityReader::Element(
        FakeAccessibilityReader::node(role.isEmpty() ? std::nullopt : std::optional(role)));
    // The process ID must match the one given to the frontmost application below, because it leads
    // the service from the window to this node.
    reader.applications.insert(4242, app);
    h.workspace.frontmost = Workspace::FrontmostApplication { QString("org.example.Terminal"), "Terminal", 7, 4242,
        windowClass.isEmpty() ? std::nullopt : std::optional(windowClass) };
    h.service.setAccessibilityReader(&reader);

    QVERIFY(h.paste(QStringLiteral("ls -la")).eventWasPosted());
    QCOMPARE(h.keys.posted, QStringList { "paste" + suffix });
    // Such a terminal pastes the primary selection: the text is there too.
    const bool primary = suffix.contains(QLatin1String("primary"));
    // For the other targets the primary selection has to stay untouched, as it belongs to the user
    // just like the clipboard.
    QCOMPARE(h.pasteboard.primarySelection, primary ? std::optional<QString>("ls -la") : std::nullopt);

    h.keys.posted.clear();
    h.keys.onCopy = [&] { h.pasteboard.otherAppCopies("teh cat"); };
    auto provider = [](QString) -> QCoro::Task<tl::expected<QString, SelectionRewriteProviderError>> {
        co_return QStringLiteral("the cat");
    };
    const auto result = h.drive(h.service.performSelectionRewrite(provider));
    QVERIFY(result && result->has_value());
    // The rewrite has to choose the same target for both of its keystrokes. With plain keys the
    // copy would reach a terminal as the interrupt.
    QCOMPARE(h.keys.posted, (QStringList { "copy" + suffix, "paste" + suffix }));
}

// The paste after a snapshot takes its keys from the focus the snapshot read, only
// while that focus can still be the one in front: the same window, within a second,
// and for that one paste.
void tst_PasteService::snapshotChoosesTheKeysOfThePasteAfterIt()
{
    using Element = AccessibilityReader::Element;
    Harness h;
    FakeAccessibilityReader reader;
    const Element terminal = FakeAccessibilityReader::node(QStringLiteral("terminal"));
    const Element entry = FakeAccessibilityReader::node(QStringLiteral("entry"));
    auto shell = FakeAccessibilityReader::node();
    shell->focused = terminal;
    auto editor = FakeAccessibilityReader::node();
    editor->focused = entry;
    // Two programs with different focus, so the keys posted show whose focus the service went by.
    reader.applications.insert(4242, shell);
    reader.applications.insert(4343, editor);
    const Workspace::FrontmostApplication shellWindow { QString("org.example.Terminal"), "Terminal", 7, 4242 };
    const Workspace::FrontmostApplication editorWindow { QString("org.example.Editor"), "Editor", 8, 4343 };
    h.workspace.frontmost = shellWindow;
    h.service.setAccessibilityReader(&reader);

    QVERIFY(h.drive(h.service.focusedPasteSnapshot()));
    const int read = reader.messages;
    // Keeping the text on the clipboard leaves no restore behind. Otherwise the next paste would
    // wait for it, and the moving clock would age the snapshot these cases depend on.
    QVERIFY(h.paste(QStringLiteral("ls"), true).eventWasPosted());
    QCOMPARE(h.keys.posted.last(), QStringLiteral("paste in terminal"));
    QCOMPARE(reader.messages, read); // nothing asked again

    // The next paste reads the focus itself: an entry by now.
    shell->focused = entry;
    QVERIFY(h.paste(QStringLiteral("ls"), true).eventWasPosted());
    QCOMPARE(h.keys.posted.last(), QStringLiteral("paste"));

    // Another program's window came to the front after the snapshot.
    shell->focused = terminal;
    QVERIFY(h.drive(h.service.focusedPasteSnapshot()));
    // The snapshot is still fresh and unused, so the change of window alone has to make it void.
    // The editor's own focus is then read.
    h.workspace.frontmost = editorWindow;
    QVERIFY(h.paste(QStringLiteral("ls"), true).eventWasPosted());
    QCOMPARE(h.keys.posted.last(), QStringLiteral("paste"));

    // The same window, but the focus may have moved inside it since.
    h.workspace.frontmost = shellWindow;
    QVERIFY(h.drive(h.service.focusedPasteSnapshot()));
    shell->focused = entry;
    // One millisecond past its lifetime the snapshot no longer counts. The window is the same as
    // before, so only its age can make the service read the focus again and find the entry.
    h.clock.advance(PasteService::probedFocusLifetime + 1ms);
    QVERIFY(h.paste(QStringLiteral("ls"), true).eventWasPosted());
    QCOMPARE(h.keys.posted.last(), QStringLiteral("paste"));
}

// A sender that types (GNOME 43's portal keyboard, with no clipboard road): a typed
// text never touches the user's clipboard; whatever stops the typing leaves the text
// there whole, as a paste that could not be made, and says why.
void tst_PasteService::typingLeavesTheClipboardAlone_data()
{
    // The posted column is compared exactly, while logged is a part that has to occur in some line
    // of the log.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<PasteOutcome>("outcome");
    QTest::addColumn<QStringList>("posted");
    QTest::addColumn<QString>("logged");
    const auto kept = [](K k) { return PasteOutcome::clipboardOnly(PasteFailure::of(k)); };
    // The line break is typed and counted: 13 characters, the break and 9 more make 23.
    QTest::newRow("typed") << ""
                           << "Hello, world!\nNext line" << PasteOutcome::eventPosted()
                           << QStringList { "type Hello, world!\nNext line" }
                           << "Typed 23 chars; the clipboard left as it was";
    // The text is tested as a whole before the first key, so nothing is posted and the field isn't
    // left with half a word.
    QTest::newRow("characters it cannot type")
        << "untypable" << QStringLiteral("naïve café") << kept(K::eventCreationFailed) << QStringList {}
        << "characters the desktop's keyboard";
    // The attempt is recorded as posted, yet the outcome is clipboardOnly. How much reached the
    // field is unknown, so the full text is put on the clipboard.
    QTest::newRow("typing failed") << "typing fails"
                                   << "hello" << kept(K::eventCreationFailed) << QStringList { "type hello" }
                                   << "Couldn't type the transcription";
    // The text is refused before the first key. The single line in the next row goes through, so
    // it is the break and not the terminal that stops it.
    QTest::newRow("a line break into a terminal")
        << "terminal"
        << "ls\nrm -rf build" << kept(K::eventCreationFailed) << QStringList {}
        << "A line break typed into a terminal would run the line";
    QTest::newRow("a line into a terminal")
        << "terminal"
        << "ls -la" << PasteOutcome::eventPosted() << QStringList { "type ls -la" } << "Typed 6 chars";
    QTest::newRow("preflight failed") << "untrusted"
                                      << "hello" << kept(K::accessibilityPermissionMissing) << QStringList {}
                                      << "Paste preflight failed; transcription kept on clipboard";
    QTest::newRow("modifier held") << "held"
                                   << "hello" << kept(K::modifierKeysStillHeld) << QStringList {}
                                   << "Paste preflight failed";
}

void tst_PasteService::typingLeavesTheClipboardAlone()
{
    QFETCH(QString, setup);
    QFETCH(QString, text);
    QFETCH(PasteOutcome, outcome);
    QFETCH(QStringList, posted);
    QFETCH(QString, logged);
    LogCapture log;
    Harness h;
    // This switches the sender from pasting to typing, so a success is recorded as "type ..."
    // instead of "paste".
    h.keys.types = true;
    if (setup == "untypable")
        h.keys.typable = [](const QString&) { return false; };
    else if (setup == "typing fails")
        h.keys.typingWorks = false;
    else if (setup == "untrusted")
        h.trusted = [] { return false; };
    else if (setup == "held")
        h.keys.held = [] { return true; };
    else if (setup == "terminal")
        h.workspace.frontmost = Workspace::FrontmostApplication { QString("org.example.Terminal"), "Terminal", 7, 4242,
            QStringLiteral("konsole") };

    // The modifier wait is zero, so a held key settles the outcome without a wait for its release.
    QCOMPARE(h.paste(text, false, {}, {}, 0ms), outcome);
    QCOMPARE(h.keys.posted, posted);
    QVERIFY2(!log.matching(logged).isEmpty(), qPrintable(log.joined()));
    // Holds for the failures too. A text left on the clipboard is meant to stay there, so the
    // previous contents are not read for a later restore.
    QCOMPARE(h.pasteboard.snapshots, 0);
    if (outcome.eventWasPosted()) {
        // Counting writes also catches a text that was put on the clipboard and taken off again,
        // which comparing the final item would miss.
        QCOMPARE(h.pasteboard.writes, 0);
        QCOMPARE(h.pasteboard.item, userItem);
    } else {
        QCOMPARE(h.pasteboard.string(), text);
    }
}

QUORVIK_TEST_GUILESS_MAIN(tst_PasteService)

} // namespace PasteServiceTests

#include "tst_PasteService.moc"

/*
 * Puts text into the focused application by lending it to the clipboard and posting the paste
 * keys, or by typing it, and afterwards gives the clipboard back. Pastes, replacements and
 * selection rewrites hold one gate while they work and first settle any pending restore, so no two
 * of them handle the clipboard at once. A paste's restore runs on after the gate is left, tracked
 * by a pending record and its task, while a rewrite restores before leaving. A focus snapshot
 * taken before a paste also leaves the focused role behind for choosing the keys.
 */
#include "Paste/PasteService.h"

#include "Backend/LogRedaction.h"
#include "Paste/FocusedEditableProbe.h"
#include "Paste/PreviousPasteSelection.h"
#include "Paste/TerminalPasteKeys.h"
#include "Utilities/TextUnits.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace quorvik {

using namespace std::chrono_literals;

// One scheduled restore: cancelled when its loan is superseded or replaced; `done`
// once it has run or given up.
class PasteService::RestoreTask : public QObject {
    Q_OBJECT
public:
    // Read by `runRestore` after each of its waits; setting it doesn't cut a wait short, it only
    // stops the restore that would follow.
    bool cancelled = false;
    // Tells a late waiter that `done` has already been emitted and won't come again.
    bool finished = false;
    // The flag is set before the signal, so code run by the signal already sees the task as
    // finished.
    void finish()
    {
        finished = true;
        emit done();
    }
signals:
    void done();
};

namespace {
// The gate is left on every way out of a transaction.
struct GateHold {
    PasteOperationGate& gate;
    // `leave()` only queues the next waiter on the event loop, so no other transaction starts
    // inside this destructor.
    ~GateHold() { gate.leave(); }
};

// The application ids this code logs go through here first.
QString appIDText(const QString& id)
{
    return LogRedaction::serverWord(id);
}
} // namespace

PasteService::PasteService(Pasteboard& pasteboard, KeystrokeSender& keys, Workspace& workspace,
    std::function<bool()> accessibilityTrusted, ModifierReleaseWait::Clock clock, QObject* parent)
    : QObject(parent)
    , m_pasteboard(pasteboard)
    , m_keys(keys)
    , m_workspace(workspace)
    , m_trusted(std::move(accessibilityTrusted))
    , m_clock(std::move(clock))
{
}

// A restore still waiting is cancelled, not hurried: the lent text then stays on the clipboard.
PasteService::~PasteService()
{
    cancelRestoreTask();
}

// No deadline means there is always time left. The deadline itself is already too late: with one
// at 500 ms, 499 passes and 500 doesn't.
bool PasteService::isBefore(std::optional<ContinuousInstant> deadline) const
{
    return !deadline || m_clock.now() < *deadline;
}

// Whether the clipboard still holds exactly what was put there or read: the change
// count first, so another owner's data is never fetched just to compare.
bool PasteService::holds(std::int64_t changeCount, const QString& text)
{
    if (m_pasteboard.changeCount() != changeCount)
        return false;
    // A read that gives nothing counts as not holding the text, so callers leave the clipboard
    // alone.
    const auto now = m_pasteboard.string();
    return now && *now == text;
}

// A terminal takes its clipboard keys with Shift, or pastes only the primary
// selection; it is known by its window's class, or says so on the accessibility bus.
// Otherwise the usual keys go. The role is the one the snapshot just before read,
// while the same window is in front and that read is recent; a transaction uses a
// snapshot once.
KeystrokeSender::Chord PasteService::chordForFocus()
{
    using Chord = KeystrokeSender::Chord;
    // Emptied before any early return, so an old role can't serve a later paste even when the
    // window's class decides this one.
    const std::optional<ProbedFocus> probed = std::exchange(m_probedFocus, std::nullopt);
    const auto app = m_workspace.frontmostApplication();
    // The class is tried first because it needs no question on the accessibility bus. In this
    // function it is also the only possible source of `primarySelection`; the role can only tell a
    // terminal from everything else.
    if (app && app->windowClass) {
        if (const auto chord = TerminalPasteKeys::chordFor(*app->windowClass))
            return *chord;
    }
    if (!m_reader || !m_reader->isAvailable())
        return Chord::standard;
    if (!app || !app->processID)
        return Chord::standard;
    // The age counts from when the focus was really read, not from when the snapshot was handed
    // out. A role that couldn't be read gives the standard keys here, without a second try.
    if (probed && probed->windowID == app->windowID && probed->processID == app->processID
        && m_clock.now() - probed->at <= probedFocusLifetime)
        return probed->role == AccessibleRole::terminal ? Chord::terminal : Chord::standard;
    m_reader->setTimeout(FocusedEditableProbe::messageTimeout);
    const auto application = m_reader->application(*app->processID);
    if (!application)
        return Chord::standard;
    const auto focused = m_reader->focusedElement(*application);
    if (!focused)
        return Chord::standard;
    const auto role = m_reader->role(*focused);
    return role && *role == AccessibleRole::terminal ? Chord::terminal : Chord::standard;
}

// Uses the look taken by `anticipatePaste` if it still holds, otherwise reads the focus now.
// Either way the anticipated look is used up, and the role is kept for `chordForFocus`.
QCoro::Task<PasteFocusSnapshot> PasteService::focusedPasteSnapshot()
{
    const auto front = m_workspace.frontmostApplication();
    const std::optional<AnticipatedFocus> look = std::exchange(m_anticipated, std::nullopt);
    PasteFocusSnapshot snapshot;
    if (look && stillStands(*look, front)) {
        snapshot = look->snapshot;
    } else {
        snapshot = FocusedEditableProbe::snapshot(front, m_reader);
        snapshot.readAt = m_clock.now();
    }
    // Cleared even when no application is in front, so an earlier window's role isn't left for the
    // next paste. `readAt` is set on both paths: the fresh read sets it above, and `stillStands`
    // turns down a look without it.
    m_probedFocus.reset();
    if (front)
        m_probedFocus = ProbedFocus { front->windowID, front->processID, snapshot.role, *snapshot.readAt };
    co_return snapshot;
}

// Reads the focus ahead of time so that `focusedPasteSnapshot` may skip the reads. The old look is
// dropped first, so giving up here leaves none behind. A reader that doesn't report focus changes
// is no use for this: a move inside the same window would go unnoticed.
void PasteService::anticipatePaste()
{
    m_anticipated.reset();
    if (!m_reader || !m_reader->reportsFocusChanges())
        return;
    const auto front = m_workspace.frontmostApplication();
    if (!front || !front->processID)
        return;
    // The count before the reads: news that comes while they run is news after them.
    const quint64 news = m_reader->focusNewsHeard();
    PasteFocusSnapshot snapshot = FocusedEditableProbe::snapshot(front, m_reader);
    snapshot.readAt = m_clock.now();
    m_anticipated = AnticipatedFocus { std::move(snapshot), front->windowID, front->processID, news };
}

// Waits on the same limit as a scheduled restore, so an application that never asks for the text
// can't hold the caller for longer than that.
QCoro::Task<> PasteService::targetFetched()
{
    return m_pasteboard.waitUntilFetched(restoreAtTheLatest);
}

// The window is the display server's word, asked afresh; a move of the focus inside it
// comes as the reader's news.
bool PasteService::stillStands(
    const AnticipatedFocus& look, const std::optional<Workspace::FrontmostApplication>& front) const
{
    // One piece of focus news since the look is enough to reject it, even if the focus has come
    // back to the same field.
    return front && front->windowID == look.windowID && front->processID == look.processID && m_reader
        && m_reader->focusNewsHeard() == look.focusNews && look.snapshot.readAt
        && m_clock.now() - *look.snapshot.readAt <= anticipatedFocusLifetime;
}

// --- the paste transaction ---

QCoro::Task<PasteOutcome> PasteService::pasteWithOutcome(QString text, std::optional<QString> targetAppID,
    bool keepOnClipboard, std::optional<ContinuousInstant> deadline, std::chrono::milliseconds modifierWait)
{
    using K = PasteFailure::Kind;
    if (text.isEmpty()) {
        m_log.error("Empty text; skipping paste");
        co_return PasteOutcome::failed(PasteFailure::of(K::emptyText));
    }
    // The deadline is tested again after each wait below, because both the queue at the gate and a
    // pending restore can outlast it. Up to `pasteHoldingGate` an expired deadline is a plain
    // failure, with the text not put on the clipboard; after that point the text is left there for
    // a manual paste.
    if (!isBefore(deadline)) {
        m_log.info("Paste deadline expired before clipboard transaction");
        co_return PasteOutcome::failed(PasteFailure::of(K::deadlineExceeded));
    }
    auto entering = m_gate.enter();
    co_await entering;
    // Made only once `enter()` has resolved. Made earlier, its destructor could release a gate
    // that another transaction holds.
    GateHold hold { m_gate };
    if (!isBefore(deadline)) {
        m_log.info("Paste deadline expired while waiting for clipboard ownership");
        co_return PasteOutcome::failed(PasteFailure::of(K::deadlineExceeded));
    }
    auto restoring = waitForPendingClipboardRestore();
    co_await restoring;
    if (!isBefore(deadline)) {
        m_log.info("Paste deadline expired while waiting for clipboard restore");
        co_return PasteOutcome::failed(PasteFailure::of(K::deadlineExceeded));
    }
    auto paste = pasteHoldingGate(std::move(text), std::move(targetAppID), keepOnClipboard, deadline, modifierWait);
    co_return co_await paste;
}

// The transaction once the gate is held and no restore is pending.
QCoro::Task<PasteOutcome> PasteService::pasteHoldingGate(QString text, std::optional<QString> targetAppID,
    bool keepOnClipboard, std::optional<ContinuousInstant> deadline, std::chrono::milliseconds modifierWait)
{
    using K = PasteFailure::Kind;
    // A failure found here is remembered instead of returned, because the text should still reach
    // the clipboard for a manual paste. The outcome is built from it once the text has been
    // written.
    std::optional<PasteFailure> preflight;
    if (!m_trusted()) {
        preflight = PasteFailure::of(K::accessibilityPermissionMissing);
    } else {
        // Activation comes before the modifier wait, and both can take time, so permission and the
        // front application are read again afterwards. When several things are wrong, missing
        // permission is reported first, then held modifiers, then the target.
        auto activating = activateIfNeeded(targetAppID);
        const bool activated = co_await activating;
        if (!activated) {
            preflight = PasteFailure::targetUnavailable(targetAppID.value_or(QString()));
        } else {
            auto clearing = waitForModifiersToClear(modifierWait, deadline);
            const bool cleared = co_await clearing;
            const auto front = m_workspace.frontmostApplication();
            if (!m_trusted())
                preflight = PasteFailure::of(K::accessibilityPermissionMissing);
            else if (!cleared)
                preflight = PasteFailure::of(K::modifierKeysStillHeld);
            else if (targetAppID && (!front || front->id != targetAppID))
                preflight = PasteFailure::targetUnavailable(*targetAppID);
            else if (!targetAppID && !front)
                preflight = PasteFailure::targetUnavailable(QStringLiteral("frontmost"));
        }
    }

    // Branches off before the clipboard is read or written, so text that is typed successfully
    // never touches the user's copy.
    if (m_keys.typesText())
        co_return typeHoldingGate(text, preflight, deadline);

    // The user's copy, or a clipboard manager's claim, may be a moment old: a snapshot
    // or a write made before the program has seen it would be refused.
    auto catching = m_pasteboard.catchUp(catchUpLimit);
    co_await catching;
    // None when the clipboard's owner doesn't answer. The paste still goes ahead, but there will
    // be nothing to restore.
    auto taking = m_pasteboard.snapshot();
    std::optional<PasteboardSnapshot> snapshot = co_await taking;
    // The snapshot is put back on failure, since the failed attempt may already have disturbed the
    // clipboard.
    if (!m_pasteboard.writeString(text)) {
        restoreSnapshot(snapshot);
        m_log.error("Couldn't place transcription on the clipboard");
        co_return PasteOutcome::failed(PasteFailure::of(K::clipboardWriteFailed));
    }
    // Taken straight after the write, this count marks the program's own text. A different count
    // later means that someone else has written since, even if the text is the same.
    const std::int64_t injectedChangeCount = m_pasteboard.changeCount();
    if (preflight) {
        m_log.error("Paste preflight failed; transcription kept on clipboard");
        co_return PasteOutcome::clipboardOnly(*preflight);
    }
    if (!isBefore(deadline)) {
        m_log.info("Paste deadline expired before ⌘V; transcription kept on clipboard");
        co_return PasteOutcome::clipboardOnly(PasteFailure::of(K::deadlineExceeded));
    }

    // Chosen before the final checks because it may have to ask the accessibility bus. The checks
    // below then judge the state as it is after that delay.
    const KeystrokeSender::Chord chord = chordForFocus();
    // From here to the keystroke nothing suspends.
    if (!holds(injectedChangeCount, text)) {
        m_log.error("Clipboard changed before ⌘V could be posted");
        co_return PasteOutcome::failed(PasteFailure::of(K::clipboardChangedBeforePaste));
    }
    if (!m_trusted()) {
        m_log.error("Accessibility permission changed before ⌘V; transcription kept on clipboard");
        co_return PasteOutcome::clipboardOnly(PasteFailure::of(K::accessibilityPermissionMissing));
    }
    if (m_keys.modifiersHeld()) {
        m_log.error("Modifier key became active before ⌘V; transcription kept on clipboard");
        co_return PasteOutcome::clipboardOnly(PasteFailure::of(K::modifierKeysStillHeld));
    }
    if (!isBefore(deadline)) {
        m_log.info("Paste deadline expired at final event-post boundary; transcription kept on clipboard");
        co_return PasteOutcome::clipboardOnly(PasteFailure::of(K::deadlineExceeded));
    }
    // This chord pastes the primary selection, not the clipboard. Posting it after a failed write
    // would insert whatever was selected before.
    if (chord == KeystrokeSender::Chord::primarySelection && !m_pasteboard.writePrimarySelection(text)) {
        m_log.error("Couldn't place transcription on the primary selection for the terminal; transcription kept on "
                    "clipboard");
        co_return PasteOutcome::clipboardOnly(PasteFailure::of(K::eventCreationFailed));
    }
    if (!m_keys.postPaste(chord)) {
        m_log.error("Couldn't create the ⌘V event sequence; transcription kept on clipboard");
        co_return PasteOutcome::clipboardOnly(PasteFailure::of(K::eventCreationFailed));
    }
    m_pasteboard.markPasted();

    const qsizetype chars = TextUnits::graphemeCount(text);
    if (keepOnClipboard) {
        m_log.info("Pasted %1 chars; transcription kept on clipboard", chars);
    } else if (!snapshot) {
        m_log.error("Posted %1 chars; the clipboard's owner did not answer before the paste, so there is nothing to "
                    "restore: transcription kept on clipboard",
            chars);
    } else {
        // Only schedules: the paste is reported at once and the gate is left while the restore is
        // still waiting. The next transaction settles it in `waitForPendingClipboardRestore`.
        scheduleClipboardRestore(text, injectedChangeCount, std::move(*snapshot));
        m_log.info("Posted %1 chars; clipboard restore scheduled", chars);
    }
    co_return PasteOutcome::eventPosted();
}

// The text typed in place of the clipboard and its paste keys: the user's clipboard is
// left alone. Whatever stops the typing leaves the text on the clipboard, as any paste
// that could not be made; a terminal is never typed a line break (it would run the line).
PasteOutcome PasteService::typeHoldingGate(
    const QString& text, const std::optional<PasteFailure>& preflight, std::optional<ContinuousInstant> deadline)
{
    using K = PasteFailure::Kind;
    // Shared by every way the typing can stop. If even the clipboard write fails, that failure
    // replaces the original reason, because the text is then in neither place.
    const auto leaveOnClipboard = [this, &text](PasteFailure failure, const char* why) {
        if (!m_pasteboard.writeString(text)) {
            m_log.error("Couldn't place transcription on the clipboard");
            return PasteOutcome::failed(PasteFailure::of(K::clipboardWriteFailed));
        }
        m_log.error("%1; transcription kept on clipboard", QString::fromUtf8(why));
        return PasteOutcome::clipboardOnly(failure);
    };
    // These checks and the typing run in a plain function that doesn't suspend, so no queued work
    // on this thread gets in between them.
    if (preflight)
        return leaveOnClipboard(*preflight, "Paste preflight failed");
    if (!isBefore(deadline))
        return leaveOnClipboard(PasteFailure::of(K::deadlineExceeded), "Paste deadline expired before typing");
    if (m_keys.modifiersHeld())
        return leaveOnClipboard(PasteFailure::of(K::modifierKeysStillHeld), "Modifier key active before typing");
    if (!m_keys.canType(text))
        return leaveOnClipboard(PasteFailure::of(K::eventCreationFailed),
            "The transcription has characters the desktop's keyboard cannot be trusted to type");
    // Any chord other than the standard one marks a terminal here. "ls" may be typed into it,
    // while "ls" followed by a line break goes to the clipboard.
    if (chordForFocus() != KeystrokeSender::Chord::standard && text.contains(u'\n'))
        return leaveOnClipboard(
            PasteFailure::of(K::eventCreationFailed), "A line break typed into a terminal would run the line");
    if (!m_keys.typeText(text))
        return leaveOnClipboard(PasteFailure::of(K::eventCreationFailed), "Couldn't type the transcription");
    m_log.info("Typed %1 chars; the clipboard left as it was", TextUnits::graphemeCount(text));
    return PasteOutcome::eventPosted();
}

// --- replacing a text pasted a moment ago ---

QCoro::Task<PasteOutcome> PasteService::replacePastedText(QString earlier, QString replacement, bool keepOnClipboard)
{
    using K = PasteFailure::Kind;
    if (replacement.isEmpty()) {
        m_log.error("Empty replacement; skipping reframe retry paste");
        co_return PasteOutcome::failed(PasteFailure::of(K::emptyText));
    }
    // With nothing to replace this is an ordinary paste. It must be started before the gate is
    // taken: `pasteWithOutcome` enters the gate itself and would wait forever behind its own
    // caller.
    if (earlier.isEmpty()) {
        auto paste = pasteWithOutcome(
            std::move(replacement), std::nullopt, keepOnClipboard, std::nullopt, replacementModifierWait);
        co_return co_await paste;
    }
    // Permission and modifiers are checked before the selection is made, so a failure in either
    // returns with the earlier text still in place and unselected.
    if (!m_trusted()) {
        m_log.error("Accessibility missing; raw transcript left in place");
        co_return PasteOutcome::failed(PasteFailure::of(K::accessibilityPermissionMissing));
    }
    // The selection and the paste over it share one hold of the gate, after any
    // pending restore: a paste running meanwhile would type over the selection.
    auto entering = m_gate.enter();
    co_await entering;
    GateHold hold { m_gate };
    auto restoring = waitForPendingClipboardRestore();
    co_await restoring;
    auto clearing = waitForModifiersToClear(replacementModifierWait, std::nullopt);
    const bool cleared = co_await clearing;
    if (!cleared) {
        m_log.error("Modifiers held; raw transcript left in place");
        co_return PasteOutcome::failed(PasteFailure::of(K::modifierKeysStillHeld));
    }
    if (!selectPreviousPaste(earlier)) {
        m_log.error("Couldn't select the pasted raw transcript; leaving it unchanged");
        co_return PasteOutcome::failed(PasteFailure::of(K::previousPasteNotFound));
    }
    // Goes straight to the inner transaction, since the gate is already held and the pending
    // restore already settled. It runs its own preflight again, which covers changes since the
    // checks above.
    auto paste = pasteHoldingGate(
        std::move(replacement), std::nullopt, keepOnClipboard, std::nullopt, replacementModifierWait);
    co_return co_await paste;
}

bool PasteService::selectPreviousPaste(const QString& earlier)
{
    return PreviousPasteSelection::select(m_workspace, m_reader, earlier);
}

// To be called with the gate held, before a new snapshot. Suppose the user's clipboard is "A" and
// a paste has lent it "B": a second paste of "C" that didn't wait would snapshot "B" and later
// restore that, losing "A". If the clipboard no longer holds the loan, there is nothing to wait
// for and the restore is dropped.
QCoro::Task<> PasteService::waitForPendingClipboardRestore()
{
    if (!m_pending || !m_restoreTask)
        co_return;
    if (holds(m_pending->injectedChangeCount, m_pending->injectedText)) {
        // This copy keeps the signal's sender alive: the restore clears `m_restoreTask` before
        // `done` is emitted.
        const auto task = m_restoreTask;
        // A finished task can still be on record when its sleep was cut short. Waiting for its
        // signal would then never end.
        if (!task->finished) {
            auto restored = qCoro(task.get(), &RestoreTask::done);
            co_await restored;
        }
        co_return;
    }
    // The task may still be sleeping. Cancelling it and clearing the record each keep it from
    // overwriting the newer contents.
    cancelRestoreTask();
    m_pending.reset();
    m_log.info("Clipboard loan was superseded; preserving newer contents");
}

// True when there is no target or the target is in front at the end. The caller turns false into a
// target failure and keeps the text on the clipboard.
QCoro::Task<bool> PasteService::activateIfNeeded(std::optional<QString> target)
{
    if (!target)
        co_return true;
    const auto front = m_workspace.frontmostApplication();
    if (front && front->id == target)
        co_return true;
    switch (m_workspace.activate(*target)) {
    case Workspace::Activation::notRunning:
        m_log.info("Paste target %1 no longer running", appIDText(*target));
        co_return false;
    case Workspace::Activation::refused:
        m_log.info("Paste target %1 rejected activation", appIDText(*target));
        co_return false;
    case Workspace::Activation::activated:
        break;
    }
    // An accepted request doesn't prove that the window has come forward, so the front application
    // is read again after a pause.
    auto pausing = m_clock.sleep(activationPause);
    co_await pausing;
    const auto after = m_workspace.frontmostApplication();
    if (after && after->id == target) {
        m_log.info("Re-activated paste target %1 before pasting", appIDText(*target));
        co_return true;
    }
    m_log.info("Paste target %1 did not become frontmost", appIDText(*target));
    co_return false;
}

// True only when the modifiers were released, whether at once or within the cap. `until` can end
// the wait earlier than `upTo`; without it only the cap applies.
QCoro::Task<bool> PasteService::waitForModifiersToClear(
    std::chrono::milliseconds upTo, std::optional<ContinuousInstant> until)
{
    const auto outcome = co_await ModifierReleaseWait::wait(
        upTo, m_clock, [this] { return m_keys.modifiersHeld(); }, [this, until] { return isBefore(until); });
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(outcome.elapsed).count();
    const auto capMs = upTo.count();
    switch (outcome.kind) {
    case ModifierReleaseWait::Outcome::Kind::released:
        // Whole milliseconds, rounded down: keys released after 0.9 ms count as 0 and log nothing.
        if (elapsedMs > 0)
            m_log.info("Modifiers cleared after %1 ms (cap %2 ms)", elapsedMs, capMs);
        co_return true;
    case ModifierReleaseWait::Outcome::Kind::timedOut:
        m_log.info("Modifier-clear deadline hit after %1 ms (cap %2 ms); shortcut suppressed", elapsedMs, capMs);
        co_return false;
    case ModifierReleaseWait::Outcome::Kind::closed:
        co_return false;
    }
    co_return false;
}

// --- the loan ---

void PasteService::cancelRestoreTask()
{
    if (m_restoreTask) {
        m_restoreTask->cancelled = true;
        m_restoreTask.reset();
    }
}

// Without a snapshot the clipboard is left as it is and only the log tells of it.
void PasteService::restoreSnapshot(const std::optional<PasteboardSnapshot>& snapshot)
{
    if (!snapshot)
        m_log.error("Couldn't restore the clipboard: its owner did not answer before the paste");
    else if (!m_pasteboard.restore(*snapshot))
        m_log.error("Couldn't restore the clipboard");
}

void PasteService::scheduleClipboardRestore(
    QString injectedText, std::int64_t injectedChangeCount, PasteboardSnapshot snapshot)
{
    // There is one pending record, so the previous task is cancelled before its record is
    // replaced.
    cancelRestoreTask();
    // Ties the record to its task: a task that wakes late finds another id and leaves the newer
    // loan alone.
    const QUuid id = QUuid::createUuid();
    m_pending = PendingClipboardRestore { id, std::move(injectedText), injectedChangeCount, std::move(snapshot) };
    auto task = std::make_shared<RestoreTask>();
    // Stored before the coroutine starts, so the next transaction can find the task and wait for
    // it. `runRestore` isn't awaited here; it continues on its own once it first suspends.
    m_restoreTask = task;
    runRestore(task, id);
}

QCoro::Task<> PasteService::runRestore(std::shared_ptr<RestoreTask> task, QUuid id)
{
    // The service may be destroyed during either wait. The guard is tested after each one before
    // any member is used, and the sleep function is copied so that the coroutine owns what it is
    // waiting on.
    QPointer<PasteService> self(this);
    const auto sleep = m_clock.sleep;
    auto sleeping = sleep(restoreDelay);
    const bool slept = co_await sleeping;
    if (slept && !task->cancelled && self) {
        // The target may fetch the text only now (X11 hands it over on request).
        auto fetching = m_pasteboard.waitUntilFetched(restoreAtTheLatest);
        co_await fetching;
        if (!task->cancelled && self)
            restorePendingClipboardIfUnchanged(id);
    }
    // Reached on cancellation and failure too, so a transaction waiting for `done` is always
    // released. It touches only the task, which this coroutine keeps alive.
    task->finish();
}

void PasteService::restorePendingClipboardIfUnchanged(const QUuid& id)
{
    if (!m_pending || m_pending->id != id)
        return;
    // Record and task are cleared before the clipboard is judged, so the loan is over whichever
    // way this ends and can't be restored twice.
    const PendingClipboardRestore record = std::move(*m_pending);
    m_pending.reset();
    m_restoreTask.reset();
    // A copy made since the paste belongs to the user; restoring over it would lose it.
    if (!holds(record.injectedChangeCount, record.injectedText)) {
        m_log.info("Clipboard changed after paste; preserving newer contents");
        return;
    }
    if (m_pasteboard.restore(record.snapshot))
        m_log.info("Clipboard restored after target paste window");
    else
        m_log.error("Couldn't restore the clipboard");
}

// --- selection rewrite ---

QCoro::Task<tl::expected<SelectionRewriteTransactionResult, SelectionRewriteProviderError>>
PasteService::performSelectionRewrite(RewriteProvider provider)
{
    using Result = SelectionRewriteTransactionResult;
    using K = PasteFailure::Kind;
    // Copies the selection, passes it to the provider and pastes the answer over it. The gate is
    // held throughout, including the provider call, so a paste requested meanwhile waits until the
    // clipboard has been given back.
    auto entering = m_gate.enter();
    co_await entering;
    GateHold hold { m_gate };
    auto restoring = waitForPendingClipboardRestore();
    co_await restoring;

    auto taking = m_pasteboard.snapshot();
    const std::optional<PasteboardSnapshot> snapshot = co_await taking;
    // The baseline for the copy: any later count means that something new was put on the
    // clipboard.
    const std::int64_t c0 = m_pasteboard.changeCount();
    // The text on the clipboard before the copy, from the snapshot: its owner is not
    // asked twice.
    const std::optional<QString> p0 = snapshot ? plainText(*snapshot) : std::nullopt;
    // After the copy the copying application owns the clipboard; as long as the
    // counter has not moved since, it still holds what was read then, and is not asked
    // again.
    auto restoreIfUnchangedSince = [&](std::int64_t count) {
        if (m_pasteboard.changeCount() != count)
            return;
        restoreSnapshot(snapshot);
    };

    // Held modifiers would combine with the copy keys. Stopping here needs no restore, because
    // nothing has been written yet.
    auto clearingBefore = waitForModifiersToClear(rewriteModifierWait, std::nullopt);
    const bool clearedBefore = co_await clearingBefore;
    if (!clearedBefore)
        co_return Result::of(Result::Kind::modifierKeysStillHeld);
    if (!m_trusted())
        co_return Result::of(Result::Kind::accessibilityPermissionMissing);

    // The paste must go where the copy came from.
    const auto copiedFrom = m_workspace.frontmostApplication();
    // Kept for the paste as well, which only goes ahead if the same window is still in front.
    const KeystrokeSender::Chord chord = chordForFocus();
    m_keys.postCopy(chord);
    // A slow application's copy lands late: watch the counter rather than judging once.
    for (auto waited = 0ms; waited < copyPollLimit && m_pasteboard.changeCount() == c0; waited += copyPollInterval) {
        auto sleeping = m_clock.sleep(copyPollInterval);
        const bool slept = co_await sleeping;
        if (!slept)
            break;
    }
    // Marks the copied contents. While the count stays here, nobody has written since, and the
    // clipboard may be restored or overwritten.
    const std::int64_t c1 = m_pasteboard.changeCount();
    if (c1 == c0) {
        // Nothing was copied; the clipboard is still its owner's.
        co_return Result::of(Result::Kind::noSelection);
    }
    // The copying application's claim is newer than anything the program has seen: read
    // before taking it in, and its owner refuses the request as too old; write, and the
    // display server ignores ours.
    auto catching = m_pasteboard.catchUp(catchUpLimit);
    co_await catching;
    const std::optional<QString> s1 = m_pasteboard.string();
    // A copy of blanks only counts as no selection, and so does one whose trimmed text equals what
    // the clipboard held before.
    const QString captured = s1.value_or(QString()).trimmed();
    if (captured.isEmpty() || (p0 && captured == *p0)) {
        restoreIfUnchangedSince(c1);
        co_return Result::of(Result::Kind::noSelection);
    }

    auto answering = provider(captured);
    auto answer = co_await answering;
    // The provider's error goes back to the caller unchanged. The clipboard is given back first,
    // unless someone has copied something during the call.
    if (!answer) {
        if (s1)
            restoreIfUnchangedSince(c1);
        co_return tl::make_unexpected(answer.error());
    }
    const QString rewritten = *answer;
    if (rewritten.isEmpty()) {
        if (s1)
            restoreIfUnchangedSince(c1);
        co_return Result::completed(captured, rewritten, PasteOutcome::failed(PasteFailure::of(K::emptyText)));
    }
    // A newer copy made during the provider call is kept. The answer then reaches the caller only
    // through the result, not the clipboard.
    if (!s1 || m_pasteboard.changeCount() != c1)
        co_return Result::completed(
            captured, rewritten, PasteOutcome::failed(PasteFailure::of(K::clipboardChangedBeforePaste)));

    auto writeAnswer = [&]() -> bool {
        if (m_pasteboard.writeString(rewritten))
            return true;
        restoreSnapshot(snapshot);
        return false;
    };

    // Without permission no keys can be posted, so the modifier wait is skipped and the answer is
    // left for a manual paste.
    if (!m_trusted()) {
        if (!writeAnswer())
            co_return Result::completed(
                captured, rewritten, PasteOutcome::failed(PasteFailure::of(K::clipboardWriteFailed)));
        co_return Result::completed(
            captured, rewritten, PasteOutcome::clipboardOnly(PasteFailure::of(K::accessibilityPermissionMissing)));
    }

    auto clearingAfter = waitForModifiersToClear(rewriteModifierWait, std::nullopt);
    const bool clearedAfter = co_await clearingAfter;
    // Remembered and not returned at once, so the answer is written to the clipboard first.
    std::optional<PasteFailure> notPosting;
    // Windows are compared, not applications: moving to another window of the same application
    // also stops the paste.
    const auto front = m_workspace.frontmostApplication();
    if (!m_trusted())
        notPosting = PasteFailure::of(K::accessibilityPermissionMissing);
    else if (!clearedAfter)
        notPosting = PasteFailure::of(K::modifierKeysStillHeld);
    else if (!front || !copiedFrom || front->windowID != copiedFrom->windowID)
        // The focus moved during the provider call: the answer would land elsewhere.
        notPosting = PasteFailure::targetUnavailable(
            copiedFrom && copiedFrom->id ? *copiedFrom->id : QStringLiteral("frontmost"));

    if (!writeAnswer())
        co_return Result::completed(
            captured, rewritten, PasteOutcome::failed(PasteFailure::of(K::clipboardWriteFailed)));
    // Counted after the program's own write, so the check at the end can tell the answer from
    // anything copied later.
    const std::int64_t c2 = m_pasteboard.changeCount();
    if (notPosting)
        co_return Result::completed(captured, rewritten, PasteOutcome::clipboardOnly(*notPosting));

    if (chord == KeystrokeSender::Chord::primarySelection && !m_pasteboard.writePrimarySelection(rewritten))
        co_return Result::completed(
            captured, rewritten, PasteOutcome::clipboardOnly(PasteFailure::of(K::eventCreationFailed)));
    if (!m_keys.postPaste(chord))
        co_return Result::completed(
            captured, rewritten, PasteOutcome::clipboardOnly(PasteFailure::of(K::eventCreationFailed)));
    m_pasteboard.markPasted();
    // The restore runs here and not as a scheduled task. The gate stays held until it is done, and
    // no pending record is left for the next transaction.
    const auto sleep = m_clock.sleep;
    auto sleeping = sleep(restoreDelay);
    co_await sleeping;
    auto fetching = m_pasteboard.waitUntilFetched(restoreAtTheLatest);
    co_await fetching;

    // Both count and text must match, as in a scheduled restore; otherwise the newer contents
    // stay.
    if (holds(c2, rewritten)) {
        restoreSnapshot(snapshot);
    } else {
        m_log.info("Selection rewrite clipboard was superseded; preserving newer contents");
    }
    co_return Result::completed(captured, rewritten, PasteOutcome::eventPosted());
}

} // namespace quorvik

#include "PasteService.moc"

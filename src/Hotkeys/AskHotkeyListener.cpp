/*
 * Turns tapped key events into Ask and record gestures. handle() runs on the tap thread: under
 * m_configLock it updates the Command-tap state, then either matches the modifier chord itself or
 * passes an fn-style input to AskHotkeyDecisionState. The gestures it collects are queued by
 * deliver() to the main thread, where the callbacks run, while its return value tells the tap at
 * once whether to swallow the event. configure(), stop() and resetAskGesture() change the same
 * state under the same lock.
 */
#include "Hotkeys/AskHotkeyListener.h"

#include "Hotkeys/BareModifierListener.h"
#include "Hotkeys/HotkeyBinding.h"
#include "Utilities/NotificationCenter.h"

#include <QMetaObject>

namespace quorvik {

AskHotkeyListener::AskHotkeyListener(std::unique_ptr<KeyEventTap> tap, QObject* parent)
    : QObject(parent)
    , m_tap(std::move(tap))
{
}

AskHotkeyListener::~AskHotkeyListener()
{
    // The tap thread calls into this object; it must be gone first.
    m_tap->stop();
}

// Reads the chord settings without locking, so the caller must hold m_configLock, as configure()
// and handle() do.
bool AskHotkeyListener::commandSubmitApplies() const
{
    return !m_passthroughAskChord && m_askChord && m_askChord->kind == AskChordSpec::Kind::carbon;
}

QList<KeyEventTap::Grab> AskHotkeyListener::grabsFor(std::optional<AskChordSpec> askChord, bool passthroughAskChord)
{
    using Grab = KeyEventTap::Grab;
    // fn presses are swallowed for the fn record key, while idle in our own windows,
    // and while an fn gesture runs.
    QList<Grab> grabs { Grab { 63, 0, Grab::Match::anyModifiers } };
    // With passthrough on, or without a chord, only the fn key is asked for. The fn chord uses
    // atLeast because handle() looks only at its key code and fn, whereas a modifier chord is tied
    // to its exact set.
    if (askChord && !passthroughAskChord) {
        if (askChord->kind == AskChordSpec::Kind::fnKey)
            grabs.append(Grab { askChord->keyCode, HotkeyBinding::functionFlag, Grab::Match::atLeast });
        else
            grabs.append(Grab { askChord->keyCode, askChord->modifiers, Grab::Match::exactly });
    }
    return grabs;
}

void AskHotkeyListener::configure(
    bool recordUsesFn, bool suppressIdleFn, std::optional<AskChordSpec> askChord, bool passthroughAskChord)
{
    bool grabsChanged = false;
    {
        std::lock_guard lock(m_configLock);
        // Compared before the members are overwritten. The two fn settings are left out since
        // grabsFor() does not depend on them: changing them alone needs no new grabs.
        grabsChanged = m_askChord != askChord || m_passthroughAskChord != passthroughAskChord;
        m_recordUsesFn = recordUsesFn;
        m_suppressIdleFn = suppressIdleFn;
        m_askChord = askChord;
        m_passthroughAskChord = passthroughAskChord;
        // Without an active modifier chord, an armed Command tap must not submit any more. The fn
        // decision state is left as it is, so a gesture under way can still finish.
        if (!commandSubmitApplies())
            m_commandSubmit.reset();
        // A chord key still held keeps its pending release: swallowing its press and
        // then handing on its release would show the focused window a lone release.
    }
    // A stopped tap needs nothing here, because start() builds its grabs from the stored chord.
    if (grabsChanged && m_tap->status() != KeyEventTap::Status::stopped)
        m_tap->setGrabs(grabsFor(askChord, passthroughAskChord));
}

void AskHotkeyListener::start()
{
    // Stopping first clears the gesture state, so a restart does not inherit a half-finished chord
    // or a held fn.
    stop();
    std::optional<AskChordSpec> chord;
    bool passthrough = false;
    {
        // The chord is copied under the lock and the lock let go before the tap starts, since
        // handle() takes the same non-recursive mutex.
        std::lock_guard lock(m_configLock);
        chord = m_askChord;
        passthrough = m_passthroughAskChord;
    }
    m_tap->start(
        QString::fromLatin1(threadName), grabsFor(chord, passthrough),
        [this](const KeyEventTap::Event& e) { return handle(e); }, [this](KeyEventTap::Status s) { statusChanged(s); });
}

void AskHotkeyListener::stop()
{
    // The tap is stopped before the lock is taken. Its thread may be in handle() waiting for that
    // lock, and stopping it while holding the lock could then hang.
    m_tap->stop();
    std::lock_guard lock(m_configLock);
    // Forgets even a held fn, unlike resetAskGesture(), because no release will be seen while the
    // tap is stopped.
    m_decision = {};
    m_commandSubmit = {};
    m_broadcastFnIsDown = false;
    m_carbonKeyUpToConsume.reset();
    m_lastSeenFlags = 0;
}

void AskHotkeyListener::resetAskGesture()
{
    // AskHotkeyDecisionState::reset() still remembers a held fn, so its release gets the same
    // treatment as its press. The fn state last broadcast is not touched either, which keeps the
    // fn up notification coming.
    std::lock_guard lock(m_configLock);
    m_decision.reset();
    m_commandSubmit.reset();
    // The pipeline resets while the chord key may still be held: its release stays ours.
}

void AskHotkeyListener::statusChanged(KeyEventTap::Status status)
{
    switch (status) {
    case KeyEventTap::Status::active:
        m_log.info("Ask hotkey listener active at %1 level",
            m_tap->suppressing() ? QStringLiteral("HID") : QStringLiteral("Session"));
        break;
    case KeyEventTap::Status::failed:
        m_log.error("Key event tap failed for Ask hotkey at HID and Session levels");
        break;
    case KeyEventTap::Status::reconnecting:
        m_log.error("Ask hotkey listener lost its display connection; reconnecting");
        break;
    case KeyEventTap::Status::stopped:
    case KeyEventTap::Status::installing:
        break;
    }
}

bool AskHotkeyListener::handle(const KeyEventTap::Event& event)
{
    using Kind = KeyEventTap::Kind;
    // Effects are collected under the lock and delivered after it, in event order:
    // a Command submit noted first precedes anything the fn side adds.
    Output outputs[3];
    // Three slots are enough: one flags change can yield at most a Command submit, an fn change
    // and one action from the decision state. A key down that begins an Ask fills just one.
    int count = 0;
    bool consume = false;
    {
        std::lock_guard lock(m_configLock);
        if (event.kind == Kind::keyDown) {
            // Runs for every key down, the chord's own included, so a Command press with a key in
            // between is not taken for a clean tap. Arming comes later in this call.
            m_commandSubmit.keyDown();
        } else if (event.kind == Kind::flagsChanged) {
            m_lastSeenFlags = event.flags;
            if (m_commandSubmit.flagsChanged(event.flags))
                outputs[count++] = Output::submitCommand;
        }

        bool decided = false;
        // The release of a chord key whose press was swallowed, whatever the
        // configuration now: only that key's own release.
        if (event.kind == Kind::keyUp && m_carbonKeyUpToConsume == event.keyCode) {
            m_carbonKeyUpToConsume.reset();
            consume = decided = true;
        } else if (commandSubmitApplies()) {
            if (event.kind == Kind::keyDown
                && m_askChord->matchesCarbonKey(event.keyCode, m_lastSeenFlags | event.flags)) {
                m_carbonKeyUpToConsume = event.keyCode;
                // Auto-repeats of the held chord key are swallowed like the first press but must
                // not begin another Ask.
                if (!event.isAutoRepeat) {
                    m_commandSubmit.arm();
                    outputs[count++] = Output::beginAsk;
                }
                consume = decided = true;
            }
        }

        // Also reached with a modifier chord configured, so the fn record key keeps working.
        // chordKey is then false and only flags changes produce an input.
        if (!decided) {
            std::optional<AskHotkeyInput> input;
            const bool chordKey = !m_passthroughAskChord && m_askChord && m_askChord->kind == AskChordSpec::Kind::fnKey
                && m_askChord->keyCode == event.keyCode;
            switch (event.kind) {
            case Kind::keyDown:
                if (chordKey)
                    input = AskHotkeyInput::askKeyDown((event.flags & KeyEventFlags::function) != 0);
                break;
            case Kind::keyUp:
                if (chordKey)
                    input = AskHotkeyInput::askKeyUp();
                break;
            case Kind::flagsChanged:
                if (event.flags & KeyEventFlags::function) {
                    input = AskHotkeyInput::fnDown();
                    // Posts only real changes of fn. If Shift goes down while fn is held, the
                    // flags still contain fn and nothing is posted again.
                    if (!m_broadcastFnIsDown) {
                        m_broadcastFnIsDown = true;
                        outputs[count++] = Output::fnDown;
                    }
                } else {
                    // Any modifier change without the fn flag counts as fn up, even Command
                    // pressed alone. The decision state ignores it unless it had seen fn go down.
                    input = AskHotkeyInput::fnUp();
                    if (m_broadcastFnIsDown) {
                        m_broadcastFnIsDown = false;
                        outputs[count++] = Output::fnUp;
                    }
                }
                break;
            }
            if (input) {
                const auto result = m_decision.handle(*input, m_recordUsesFn, m_suppressIdleFn);
                consume = result.consume;
                if (result.action) {
                    switch (*result.action) {
                    case AskHotkeyAction::recordPress:
                        outputs[count++] = Output::recordPress;
                        break;
                    case AskHotkeyAction::recordRelease:
                        outputs[count++] = Output::recordRelease;
                        break;
                    case AskHotkeyAction::beginAsk:
                        outputs[count++] = Output::beginAsk;
                        break;
                    case AskHotkeyAction::submitAsk:
                        outputs[count++] = Output::submitFn;
                        break;
                    }
                }
            }
        }
    }
    // Delivered in the order collected. When fn both changes and completes a gesture, the fn
    // notification is queued before the gesture's callback.
    for (int i = 0; i < count; ++i)
        deliver(outputs[i]);
    return consume;
}

void AskHotkeyListener::deliver(Output output)
{
    // Queued to this object's (the main) thread; dropped if the listener is gone.
    QMetaObject::invokeMethod(
        this,
        [this, output] {
            // The callbacks are looked up when the queued call runs, so one replaced in the
            // meantime is called in its new form and an empty one is skipped.
            switch (output) {
            case Output::recordPress:
                if (onRecordPress)
                    onRecordPress();
                break;
            case Output::recordRelease:
                if (onRecordRelease)
                    onRecordRelease();
                break;
            case Output::beginAsk:
                if (onBeginAsk)
                    onBeginAsk();
                break;
            case Output::submitFn:
                if (onSubmitAsk)
                    onSubmitAsk(AskSubmitTrigger::fn);
                break;
            case Output::submitCommand:
                if (onSubmitAsk)
                    onSubmitAsk(AskSubmitTrigger::command);
                break;
            case Output::fnDown:
                NotificationCenter::defaultCenter().post(QString::fromLatin1(quorvikFnKeyChanged), true);
                break;
            case Output::fnUp:
                NotificationCenter::defaultCenter().post(QString::fromLatin1(quorvikFnKeyChanged), false);
                break;
            }
        },
        Qt::QueuedConnection);
}

} // namespace quorvik

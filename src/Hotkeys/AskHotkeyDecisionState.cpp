/*
 * Decides the fn gestures one event at a time, without touching the keyboard or calling back.
 * handle() turns an input into an action to report and a flag to swallow the event, and the phase
 * carries the gesture between calls. With fn as the record key, fn down reports recordPress, the
 * ask key then beginAsk, the next fn down submitAsk, and the last fn up returns to idle. Each fn
 * release is swallowed or passed on according to what happened to its press.
 */
#include "Hotkeys/AskHotkeyDecisionState.h"

namespace quorvik {

using Kind = AskHotkeyDecisionState::Phase::Kind;
using Phase = AskHotkeyDecisionState::Phase;

AskHotkeyDecisionState::Result AskHotkeyDecisionState::handle(
    const AskHotkeyInput& input, bool recordUsesFn, bool suppressIdleFn)
{
    switch (input.kind) {
    case AskHotkeyInput::Kind::fnDown:
        // A repeated fn down is ignored and not swallowed: the listener sends one for every
        // modifier change while fn is held, such as Shift going down.
        if (fnIsDown)
            return {};
        fnIsDown = true;
        switch (phase.kind) {
        case Kind::asking:
            lastFnDownConsumed = true;
            phase = Phase::submitting();
            return { AskHotkeyAction::submitAsk, true };
        case Kind::submitting:
            lastFnDownConsumed = true;
            return { std::nullopt, true };
        case Kind::cancelledAwaitingFnRelease:
            return { std::nullopt, phase.flag };
        case Kind::idle:
            if (recordUsesFn) {
                lastFnDownConsumed = true;
                fnDownWasRecordPress = true;
                return { AskHotkeyAction::recordPress, true };
            }
            lastFnDownConsumed = suppressIdleFn;
            return { std::nullopt, suppressIdleFn };
        }
        return {};

    case AskHotkeyInput::Kind::fnUp: {
        if (!fnIsDown)
            return {};
        fnIsDown = false;
        // Both facts belong to the press now ending, so they are copied out before being cleared
        // for the next press.
        const bool wasConsumed = lastFnDownConsumed;
        const bool wasRecordPress = fnDownWasRecordPress;
        lastFnDownConsumed = false;
        fnDownWasRecordPress = false;
        switch (phase.kind) {
        // Letting go of the chord's fn leaves the phase at asking, so the next fn press submits.
        // No recordRelease is reported here.
        case Kind::asking:
            return { std::nullopt, phase.flag };
        case Kind::submitting:
            phase = Phase::idle();
            return { std::nullopt, true };
        case Kind::cancelledAwaitingFnRelease: {
            // A chord whose Ask was turned down (a dictation that press started goes
            // on): the release still ends the record key's press, or a held dictation
            // would never hear it.
            const bool consume = phase.flag;
            phase = Phase::idle();
            const bool releasesRecord = recordUsesFn && wasRecordPress;
            return { releasesRecord ? std::optional(AskHotkeyAction::recordRelease) : std::nullopt, consume };
        }
        case Kind::idle:
            return { recordUsesFn ? std::optional(AskHotkeyAction::recordRelease) : std::nullopt, wasConsumed };
        }
        return {};
    }

    case AskHotkeyInput::Kind::askKeyDown:
        if (!input.fnHeld && !fnIsDown)
            return {};
        consumesAskKeyUp = true;
        if (phase.kind == Kind::idle) {
            // Keeps the fate of the fn press for its release. It is false when fn is known only
            // from the key event's own flag.
            phase = Phase::asking(lastFnDownConsumed);
            return { AskHotkeyAction::beginAsk, true };
        }
        return { std::nullopt, true };

    case AskHotkeyInput::Kind::askKeyUp:
        if (!consumesAskKeyUp)
            return {};
        consumesAskKeyUp = false;
        return { std::nullopt, true };
    }
    return {};
}

void AskHotkeyDecisionState::reset()
{
    phase = fnIsDown ? Phase::cancelledAwaitingFnRelease(lastFnDownConsumed) : Phase::idle();
}

} // namespace quorvik

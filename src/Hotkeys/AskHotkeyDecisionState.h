#pragma once

#include <optional>
#include <utility>

namespace quorvik {

enum class AskHotkeyAction { recordPress, recordRelease, beginAsk, submitAsk };

enum class AskSubmitTrigger { fn, command };

// What the fn side of the Ask gesture reacts to.
struct AskHotkeyInput {
    enum class Kind { askKeyDown, askKeyUp, fnDown, fnUp };
    Kind kind = Kind::fnDown;
    bool fnHeld = false; // askKeyDown only: the key event itself carries the fn flag

    static AskHotkeyInput askKeyDown(bool fnHeld) { return { Kind::askKeyDown, fnHeld }; }
    static AskHotkeyInput askKeyUp() { return { Kind::askKeyUp, false }; }
    static AskHotkeyInput fnDown() { return { Kind::fnDown, false }; }
    static AskHotkeyInput fnUp() { return { Kind::fnUp, false }; }
};

// The fn record key, the fn chord and the fn submission, decided one event at a
// time: which gesture an event completes, and whether the event is swallowed.
struct AskHotkeyDecisionState {
    struct Phase {
        enum class Kind { idle, asking, cancelledAwaitingFnRelease, submitting };
        Kind kind = Kind::idle;
        // asking: whether the fn press that formed the chord was swallowed;
        // cancelledAwaitingFnRelease: whether the coming fn release is swallowed.
        bool flag = false;

        static Phase idle() { return { Kind::idle, false }; }
        static Phase asking(bool initialFnDownConsumed) { return { Kind::asking, initialFnDownConsumed }; }
        static Phase cancelledAwaitingFnRelease(bool consume) { return { Kind::cancelledAwaitingFnRelease, consume }; }
        static Phase submitting() { return { Kind::submitting, false }; }
        bool operator==(const Phase&) const = default;
    };

    struct Result {
        std::optional<AskHotkeyAction> action;
        bool consume = false;
        bool operator==(const Result&) const = default;
    };

    Phase phase;
    bool fnIsDown = false;
    bool lastFnDownConsumed = false;
    bool consumesAskKeyUp = false;
    // The fn press now held was reported as the record key's press.
    bool fnDownWasRecordPress = false;

    bool operator==(const AskHotkeyDecisionState&) const = default;

    Result handle(const AskHotkeyInput& input, bool recordUsesFn, bool suppressIdleFn);
    // Ends the gesture: idle, or waiting for the release of a fn key still held.
    void reset();
};

} // namespace quorvik

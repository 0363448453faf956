#pragma once

#include "Utilities/ContinuousClock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace quorvik {

// Waits, without blocking the main thread, until no modifier key is held, bounded by
// a cap and by the caller's own delivery window, and says which came first. The paste
// service waits with it before its synthetic copy and paste keystrokes.
struct ModifierReleaseWait {
    struct Outcome {
        enum class Kind {
            released, // a check found no modifier held while delivery was open
            timedOut, // a modifier was still held when the cap ran out or the wait was cut short
            closed, // the delivery window closed first
        };
        Kind kind = Kind::closed;
        // From the start of the wait to the deciding check (released, timedOut).
        std::chrono::nanoseconds elapsed { 0 };

        static Outcome released(std::chrono::nanoseconds e) { return { Kind::released, e }; }
        static Outcome timedOut(std::chrono::nanoseconds e) { return { Kind::timedOut, e }; }
        static Outcome closed() { return { Kind::closed, {} }; }
        bool operator==(const Outcome&) const = default;
    };

    // The clock the wait reads and sleeps on. `sleep` resolves true once the time has
    // passed, false when it was cut short (the caller gave up): the wait then makes its
    // final check at once.
    struct Clock {
        std::function<ContinuousInstant()> now;
        std::function<QCoro::Task<bool>(std::chrono::nanoseconds)> sleep;
    };
    // ContinuousClock, sleeping on a ContinuousTimer.
    static Clock continuousClock();

    static constexpr std::chrono::milliseconds pollInterval { 20 };

    // Checks every pollInterval: delivery first, then the modifiers; at the cap the
    // modifiers are checked first, so a key still held gives timedOut even when the
    // window has closed as well. Never fails.
    static QCoro::Task<Outcome> wait(std::chrono::nanoseconds upTo, Clock clock, std::function<bool()> modifiersHeld,
        std::function<bool()> deliveryIsOpen);
};

} // namespace quorvik

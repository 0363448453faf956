/*
 * Polls two caller-supplied conditions against a deadline, suspending between checks. The loop
 * ends early with released or closed; the code after it makes one last check. Time is read and
 * spent only through the given clock.
 */
#include "Hotkeys/ModifierReleaseWait.h"

#include "Utilities/ContinuousTimer.h"

#include <QCoro/QCoroSignal>

#include <memory>

namespace quorvik {

ModifierReleaseWait::Clock ModifierReleaseWait::continuousClock()
{
    return Clock {
        [] { return ContinuousClock::now(); },
        [](std::chrono::nanoseconds duration) -> QCoro::Task<bool> {
            const auto timer = std::make_unique<ContinuousTimer>();
            // Rounded up, so a sleep is not shorter than asked: 1 ns becomes 1 ms, not 0.
            timer->start(std::chrono::ceil<std::chrono::milliseconds>(duration));
            co_await qCoro(timer.get(), &ContinuousTimer::timeout);
            co_return true;
        },
    };
}

QCoro::Task<ModifierReleaseWait::Outcome> ModifierReleaseWait::wait(std::chrono::nanoseconds upTo, Clock clock,
    std::function<bool()> modifiersHeld, std::function<bool()> deliveryIsOpen)
{
    const ContinuousInstant start = clock.now();
    const ContinuousInstant deadline = start + upTo;
    // With a cap of 50 ms the checks fall at about 0, 20 and 40 ms and the final one at 60. A zero
    // cap goes straight to the final check.
    while (clock.now() < deadline) {
        if (!deliveryIsOpen())
            co_return Outcome::closed();
        if (!modifiersHeld())
            co_return Outcome::released(clock.now() - start);
        // Each sleep counts from its own check; the last one is not shortened.
        const bool slept = co_await clock.sleep(pollInterval);
        if (!slept)
            break;
    }
    const auto elapsed = clock.now() - start;
    if (modifiersHeld())
        co_return Outcome::timedOut(elapsed);
    if (deliveryIsOpen())
        co_return Outcome::released(elapsed);
    co_return Outcome::closed();
}

} // namespace quorvik

#pragma once

#include "Live/LiveTaskHandle.h"
#include "Utilities/ContinuousSleep.h"
#include "Utilities/DeadlineRace.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// Bounds a wait on a running operation: the operation's value if it finishes first,
// nothing if the budget runs out first, in which case the operation is asked to stop.
// Whichever side finishes first wins exactly once. An operation whose own value is
// optional keeps "finished empty" (a present empty optional) apart from "timed out".
namespace LiveTaskDeadline {

// Sleeps the given time; its outcome is ignored (a failed sleep, one that throws too,
// counts as elapsed).
using Sleep = quorvik::Sleep;
using quorvik::continuousSleep;

namespace detail {
template <typename T>
QCoro::Task<> timer(
    std::shared_ptr<DeadlineRace<std::optional<T>>> race, LiveTaskHandle<T> operation, Sleep sleep, qint64 milliseconds)
{
    // A sleep that fails counts as elapsed: left to propagate, it would end this
    // racer unseen and leave the caller waiting on the operation alone.
    try {
        auto sleeping = sleep(std::chrono::milliseconds(milliseconds));
        co_await sleeping;
    } catch (...) {
    }
    if (!race->claim())
        co_return;
    operation.requestStop();
    race->complete(std::nullopt);
}
} // namespace detail

template <typename T>
QCoro::Task<std::optional<T>> wait(LiveTaskHandle<T> operation, qint64 milliseconds, Sleep sleep = continuousSleep())
{
    if (milliseconds < 1) {
        operation.requestStop();
        co_return std::nullopt;
    }
    const auto race = std::make_shared<DeadlineRace<std::optional<T>>>();
    auto racing = race->wait([race, operation, sleep = std::move(sleep), milliseconds] {
        operation.onFinished([race](const T& value) { race->deliver(value); });
        detail::timer<T>(race, operation, sleep, milliseconds);
    });
    // Named, not a temporary: g++ 12 mishandles temporaries in a co_await expression.
    std::optional<T> outcome = co_await racing;
    co_return outcome;
}

} // namespace LiveTaskDeadline

} // namespace quorvik

#pragma once

#include "Live/LiveTaskHandle.h"
#include "Utilities/ContinuousSleep.h"

#include <QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>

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
struct Gate {
    std::atomic<bool> claimed { false };
    bool claim() { return !claimed.exchange(true); }
};
} // namespace detail

template <typename T>
QCoro::Task<std::optional<T>> wait(LiveTaskHandle<T> operation, qint64 milliseconds, Sleep sleep = continuousSleep())
{
    if (milliseconds < 1) {
        operation.requestStop();
        co_return std::nullopt;
    }
    struct Race {
        detail::Gate gate;
        std::optional<std::optional<T>> outcome;
        std::coroutine_handle<> awaiting;
        QPointer<QAbstractEventDispatcher> home;

        // Called by the winner only; the caller resumes later on its own thread, never
        // inside the winner's turn.
        void resume(std::optional<T> value)
        {
            outcome.emplace(std::move(value));
            QMetaObject::invokeMethod(
                home.data(), [awaiting = awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        }
    };
    struct Awaitable {
        LiveTaskHandle<T> operation;
        qint64 milliseconds;
        Sleep sleep;
        std::shared_ptr<Race> race = std::make_shared<Race>();

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            race->awaiting = awaiting;
            race->home = QAbstractEventDispatcher::instance(QThread::currentThread());
            operation.onFinished([race = race](const T& value) {
                if (race->gate.claim())
                    race->resume(value);
            });
            timer(race, operation, sleep, milliseconds);
        }
        std::optional<T> await_resume() { return std::move(*race->outcome); }

        static QCoro::Task<> timer(
            std::shared_ptr<Race> race, LiveTaskHandle<T> operation, Sleep sleep, qint64 milliseconds)
        {
            // A sleep that fails counts as elapsed: left to propagate, it would end this
            // racer unseen and leave the caller waiting on the operation alone.
            try {
                auto sleeping = sleep(std::chrono::milliseconds(milliseconds));
                co_await sleeping;
            } catch (...) {
            }
            if (!race->gate.claim())
                co_return;
            operation.requestStop();
            race->resume(std::nullopt);
        }
    };
    // Named, not a temporary: g++ 12 mishandles temporaries in a co_await expression.
    Awaitable awaitable { std::move(operation), milliseconds, std::move(sleep) };
    std::optional<T> outcome = co_await awaitable;
    co_return outcome;
}

} // namespace LiveTaskDeadline

} // namespace quorvik

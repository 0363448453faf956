#pragma once

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <coroutine>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvik {

// The one value a task and its deadline race to deliver: the first to claim it wins,
// every later claim is refused and its value dropped. The waiting coroutine resumes on
// its own thread in a later turn of that thread's event loop, never inside the
// winner's call; a value that is already in when the wait begins is taken at once.
// Claims and deliveries may come from any thread.
//
//     auto race = std::make_shared<DeadlineRace<Result>>();
//     auto racing = race->wait([race] { /* start the task and the timer: each calls
//                                          race->deliver(...), or claim() then complete() */ });
//     Result result = co_await racing;
template <typename T> class DeadlineRace {
public:
    // Whether this caller is the winner; a winner must then complete().
    bool claim()
    {
        const std::lock_guard lock(m_mutex);
        return !std::exchange(m_claimed, true);
    }

    // The winner's value (after a claim that returned true): resumes the waiter.
    void complete(T value)
    {
        std::coroutine_handle<> waiting;
        QPointer<QAbstractEventDispatcher> home;
        {
            const std::lock_guard lock(m_mutex);
            m_value = std::move(value);
            waiting = std::exchange(m_waiting, nullptr);
            home = m_home;
        }
        if (waiting && home)
            QMetaObject::invokeMethod(
                home.data(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }

    // claim() and complete() in one: whether this value won.
    bool deliver(T value)
    {
        if (!claim())
            return false;
        complete(std::move(value));
        return true;
    }

    class Waiter {
    public:
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            {
                const std::lock_guard lock(m_race.m_mutex);
                if (m_race.m_value)
                    return false;
                m_race.m_waiting = handle;
                m_race.m_home = QAbstractEventDispatcher::instance(QThread::currentThread());
            }
            if (m_start)
                m_start();
            return true;
        }
        T await_resume()
        {
            const std::lock_guard lock(m_race.m_mutex);
            return std::move(*m_race.m_value);
        }

    private:
        friend class DeadlineRace;
        Waiter(DeadlineRace& race, std::function<void()> start)
            : m_race(race)
            , m_start(std::move(start))
        {
        }
        DeadlineRace& m_race;
        std::function<void()> m_start;
    };

    // Awaitable giving the winner's value. `start`, when given, runs once the caller is
    // suspended: racers started there can never resume it before it waits.
    Waiter wait(std::function<void()> start = {}) { return Waiter(*this, std::move(start)); }

private:
    std::mutex m_mutex;
    bool m_claimed = false;
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiting;
    QPointer<QAbstractEventDispatcher> m_home;
};

} // namespace quorvik

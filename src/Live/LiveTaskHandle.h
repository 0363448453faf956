#pragma once

#include <QAbstractEventDispatcher>
#include <QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace quorvik {

// A shared handle on an operation that is already running: it may be awaited by several
// parties, each resumed on its own thread, and asked to stop (cooperatively: the
// operation reads its stop token). A QCoro::Task can be awaited only once and cannot be
// cancelled, hence this. Thread-safe; the first finish() wins.
template <typename T> class LiveTaskHandle {
    struct State {
        std::mutex mutex;
        std::optional<T> value;
        std::vector<std::pair<QPointer<QAbstractEventDispatcher>, std::function<void(const T&)>>> waiters;
        std::stop_source stop;
    };

public:
    LiveTaskHandle()
        : m_state(std::make_shared<State>())
    {
    }

    // Runs `operation` (a coroutine taking the handle's stop token) at once and finishes
    // the handle with what it returns.
    template <typename F> static LiveTaskHandle launch(F operation)
    {
        LiveTaskHandle handle;
        drive(handle, std::move(operation));
        return handle;
    }

    // The operation's side.
    std::stop_token stopToken() const { return m_state->stop.get_token(); }
    void finish(T value) const
    {
        std::vector<std::pair<QPointer<QAbstractEventDispatcher>, std::function<void(const T&)>>> waiters;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->value)
                return;
            m_state->value.emplace(std::move(value));
            waiters.swap(m_state->waiters);
        }
        for (auto& [home, callback] : waiters)
            post(home, std::move(callback), *m_state->value);
    }

    // The waiters' side.
    void requestStop() const { m_state->stop.request_stop(); }
    bool stopRequested() const { return m_state->stop.stop_requested(); }
    bool isFinished() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->value.has_value();
    }
    std::optional<T> result() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->value;
    }
    // Calls `callback` with the value on the calling thread's event loop, later (never
    // inline), once the operation has finished.
    void onFinished(std::function<void(const T&)> callback) const
    {
        QPointer<QAbstractEventDispatcher> home = QAbstractEventDispatcher::instance(QThread::currentThread());
        std::unique_lock lock(m_state->mutex);
        if (!m_state->value) {
            m_state->waiters.emplace_back(home, std::move(callback));
            return;
        }
        lock.unlock();
        post(home, std::move(callback), *m_state->value);
    }
    // co_await handle.finished(): the value, resumed on the awaiting thread.
    auto finished() const
    {
        struct Awaitable {
            LiveTaskHandle handle;
            std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> awaiting)
            {
                handle.onFinished([value = value, awaiting](const T& v) {
                    value->emplace(v);
                    awaiting.resume();
                });
            }
            T await_resume() { return std::move(**value); }
        };
        return Awaitable { *this };
    }

private:
    static void post(const QPointer<QAbstractEventDispatcher>& home, std::function<void(const T&)> callback, T value)
    {
        if (!home)
            return;
        QMetaObject::invokeMethod(
            home.data(), [callback = std::move(callback), value = std::move(value)] { callback(value); },
            Qt::QueuedConnection);
    }
    template <typename F> static QCoro::Task<> drive(LiveTaskHandle handle, F operation)
    {
        // Named, not a temporary: g++ 12 mishandles temporaries in a co_await expression.
        auto running = operation(handle.stopToken());
        T value = co_await running;
        handle.finish(std::move(value));
    }

    std::shared_ptr<State> m_state;
};

} // namespace quorvik

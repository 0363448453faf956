#pragma once

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace quorvik {

// A thread of its own that runs work items one after another, in the order they were
// queued. Objects created by a work item live on this thread, so their events and
// timers are handled here too, in the same order as the queued work.
class SerialQueue {
public:
    explicit SerialQueue(const QString& label);
    // The thread runs `dispatcher`'s loop (taken over) in place of Qt's default.
    SerialQueue(const QString& label, QAbstractEventDispatcher* dispatcher);
    // Runs everything queued so far, then ends the thread.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }
    void async(std::function<void()> work);
    // Waits for the work to run; never call it from the queue itself.
    void sync(const std::function<void()>& work);
    // Awaitable: runs `work` on this queue and resumes the awaiting coroutine on the
    // thread it awaited from (an event loop must run there), giving work's result.
    //     auto counting = queue.run([&] { return db.count(); });
    //     const int rows = co_await counting;
    // Name the awaitable first: g++ 12 destroys a temporary inside a co_await
    // expression twice, which frees whatever the awaitable or its work holds.
    template <typename F> auto run(F work);
    bool isCurrent() const { return QThread::currentThread() == m_thread.get(); }
    QThread* thread() const { return m_thread.get(); }

private:
    QString m_label;
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr; // lives on m_thread
};

namespace detail {
template <typename R> struct SerialQueueResult {
    std::optional<R> value;
    R take() { return std::move(*value); }
    template <typename F> void produce(F& work) { value.emplace(work()); }
};
template <> struct SerialQueueResult<void> {
    void take() { }
    template <typename F> void produce(F& work) { work(); }
};
// Awaitable: hands `work` to `enqueue` (which runs it on another thread) and resumes
// the awaiting coroutine on the thread it awaited from, with work's result.
template <typename F, typename Enqueue> auto hopAndBack(F work, Enqueue enqueue)
{
    using Result = std::invoke_result_t<F&>;
    struct Awaitable {
        F work;
        Enqueue enqueue;
        // Shared with the queued block, which fills it in before the coroutine resumes.
        std::shared_ptr<SerialQueueResult<Result>> result = std::make_shared<SerialQueueResult<Result>>();

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            // The event dispatcher is an object of the awaiting thread: a queued call
            // on it runs there.
            QPointer<QAbstractEventDispatcher> home = QAbstractEventDispatcher::instance(QThread::currentThread());
            Q_ASSERT(home);
            enqueue([work = std::move(work), result = result, home, awaiting]() mutable {
                result->produce(work);
                if (home)
                    QMetaObject::invokeMethod(
                        home, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
            });
        }
        Result await_resume() { return result->take(); }
    };
    return Awaitable { std::move(work), std::move(enqueue) };
}
} // namespace detail

template <typename F> auto SerialQueue::run(F work)
{
    return detail::hopAndBack(std::move(work), [this](std::function<void()> block) { async(std::move(block)); });
}

} // namespace quorvik

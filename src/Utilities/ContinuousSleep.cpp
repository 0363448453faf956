#include "Utilities/ContinuousSleep.h"

#include "Utilities/ContinuousTimer.h"

#include <coroutine>
#include <memory>

namespace quorvik {

namespace {
// Resumes from a later turn of the event loop, never inside the timer's own signal, so
// the timer may go once the sleep is over.
struct TimerElapsed {
    ContinuousTimer* timer;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        QObject::connect(
            timer, &ContinuousTimer::timeout, timer, [awaiting] { awaiting.resume(); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept { }
};
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
} // namespace

Sleep continuousSleep()
{
    return [](std::chrono::milliseconds duration) -> QCoro::Task<> {
        std::unique_ptr<ContinuousTimer, DeleteLater> timer(new ContinuousTimer);
        timer->start(duration);
        TimerElapsed elapsed { timer.get() };
        co_await elapsed;
    };
}

} // namespace quorvik

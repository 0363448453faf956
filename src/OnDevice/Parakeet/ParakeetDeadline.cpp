#include "OnDevice/Parakeet/ParakeetDeadline.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvik {

namespace {

// The timers wait on threads of their own: losing runs may hold the shared pool's
// threads for a long time, and a timer must never queue behind them.
QThreadPool& timerPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(8);
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return *pool;
}

// The one value both sides race to deliver; the first delivery wins and resumes the
// awaiting coroutine on its own thread, the later one is dropped.
class Race {
public:
    const std::shared_ptr<ParakeetCancelFlag> cancel = std::make_shared<ParakeetCancelFlag>();

    bool finish(ParakeetTranscription value)
    {
        std::coroutine_handle<> waiting;
        QPointer<QAbstractEventDispatcher> home;
        {
            const std::lock_guard lock(m_mutex);
            if (m_value)
                return false;
            m_value = std::move(value);
            waiting = std::exchange(m_waiting, nullptr);
            home = m_home;
        }
        if (waiting && home)
            QMetaObject::invokeMethod(
                home, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        return true;
    }

    struct Awaiter {
        Race& race;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            const std::lock_guard lock(race.m_mutex);
            if (race.m_value)
                return false;
            race.m_waiting = handle;
            race.m_home = QAbstractEventDispatcher::instance(QThread::currentThread());
            return true;
        }
        ParakeetTranscription await_resume()
        {
            const std::lock_guard lock(race.m_mutex);
            return *race.m_value;
        }
    };

private:
    std::mutex m_mutex;
    std::optional<ParakeetTranscription> m_value;
    std::coroutine_handle<> m_waiting;
    QPointer<QAbstractEventDispatcher> m_home;
};

} // namespace

ParakeetDeadline::Timer ParakeetDeadline::poolTimer()
{
    return [](std::chrono::microseconds interval, std::function<void()> fire) -> std::function<void()> {
        auto disarmed = std::make_shared<ParakeetCancelFlag>();
        timerPool().start([interval, fire = std::move(fire), disarmed] {
            if (!disarmed->waitFor(interval))
                fire();
        });
        return [disarmed] { disarmed->cancel(); };
    };
}

QCoro::Task<ParakeetTranscription> ParakeetDeadline::run(
    std::chrono::microseconds budget, Operation operation, Timer timer)
{
    if (!timer)
        timer = poolTimer();
    const auto race = std::make_shared<Race>();
    QThreadPool::globalInstance()->start([race, operation = std::move(operation)] {
        auto outcome = operation(*race->cancel);
        if (outcome)
            race->finish(ParakeetTranscription::transcribed(std::move(*outcome)));
        else
            race->finish(ParakeetTranscription::failure(std::move(outcome.error())));
    });
    const auto disarm = timer(budget, [race] {
        if (race->finish(ParakeetTranscription::timedOut()))
            race->cancel->cancel();
    });
    Race::Awaiter finished { *race };
    ParakeetTranscription value = co_await finished;
    if (disarm)
        disarm();
    co_return value;
}

} // namespace quorvik

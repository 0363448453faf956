#include "OnDevice/Parakeet/ParakeetDeadline.h"

#include "Utilities/DeadlineRace.h"

#include <QThreadPool>

#include <memory>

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

// The one value both sides race to deliver, and the flag the loser is stopped with.
struct Race {
    const std::shared_ptr<ParakeetCancelFlag> cancel = std::make_shared<ParakeetCancelFlag>();
    DeadlineRace<ParakeetTranscription> value;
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
            race->value.deliver(ParakeetTranscription::transcribed(std::move(*outcome)));
        else
            race->value.deliver(ParakeetTranscription::failure(std::move(outcome.error())));
    });
    const auto disarm = timer(budget, [race] {
        if (race->value.deliver(ParakeetTranscription::timedOut()))
            race->cancel->cancel();
    });
    auto finished = race->value.wait();
    ParakeetTranscription value = co_await finished;
    if (disarm)
        disarm();
    co_return value;
}

} // namespace quorvik

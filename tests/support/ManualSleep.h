#pragma once

#include "Utilities/ContinuousSleep.h"

#include <QList>
#include <QObject>

#include <coroutine>

namespace quorvik::test {

// A sleep that ends when the test says so: every sleep started so far ends at the
// next elapse(), from a later turn of the event loop as a real timer's would.
class ManualSleep : public QObject {
    Q_OBJECT
public:
    QList<std::chrono::milliseconds> requested;
    int waiting = 0;

    Sleep sleep()
    {
        return [this](std::chrono::milliseconds duration) -> QCoro::Task<> {
            requested.append(duration);
            ++waiting;
            Elapsed elapsed { this };
            co_await elapsed;
        };
    }

    struct Elapsed {
        ManualSleep* sleep;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            QObject::connect(
                sleep, &ManualSleep::elapse, sleep,
                [sleep = sleep, awaiting] {
                    --sleep->waiting;
                    awaiting.resume();
                },
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        void await_resume() const noexcept { }
    };

signals:
    void elapse();
};

} // namespace quorvik::test

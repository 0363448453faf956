#pragma once

#include "Live/LateFinalWatch.h"
#include "Live/LiveLateFinal.h"

#include "support/ManualClock.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvik::test {

// A live client whose late final the test delivers: the watch it starts ends with the
// first of `deliver` and its time-out on the manual clock; a final that comes after the
// watch ended reaches nobody, as with the real client.
class FakeLateFinalClient : public QObject {
    Q_OBJECT
public:
    explicit FakeLateFinalClient(ManualClock& clock,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(LateFinalWatch::defaultTimeoutMs))
        : m_clock(clock)
        , m_timeout(timeout)
    {
    }

    int waits = 0;

    std::shared_ptr<LateFinalWatch> startWatch()
    {
        const QPointer<FakeLateFinalClient> self(this);
        return LateFinalWatch::watching([self] { return awaitLateFinal(self); });
    }
    void deliver(std::optional<LiveLateFinal> final) { emit ended(std::move(final)); }

signals:
    void ended(std::optional<LiveLateFinal> final);

private:
    static QCoro::Task<std::optional<LiveLateFinal>> awaitLateFinal(QPointer<FakeLateFinalClient> self)
    {
        if (!self)
            co_return std::nullopt;
        ++self->waits;
        auto arriving = qCoro(self.data(), &FakeLateFinalClient::ended);
        auto expiring = expire(self);
        std::optional<LiveLateFinal> final = co_await arriving;
        co_return final;
    }
    static QCoro::Task<> expire(QPointer<FakeLateFinalClient> self)
    {
        const ModifierReleaseWait::Clock clock = self->m_clock.clock();
        auto sleeping = clock.sleep(self->m_timeout);
        const bool elapsed = co_await sleeping;
        if (elapsed && self)
            emit self->ended(std::nullopt);
    }

    ManualClock& m_clock;
    std::chrono::milliseconds m_timeout;
};

} // namespace quorvik::test

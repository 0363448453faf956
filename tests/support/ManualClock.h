#pragma once

#include "Hotkeys/ModifierReleaseWait.h"

#include <QCoro/QCoroSignal>
#include <QObject>

#include <memory>
#include <vector>

namespace quorvik::test {

class ManualClockSleeper : public QObject {
    Q_OBJECT
public:
    ContinuousInstant wake;
signals:
    void woken(bool completed);
};

// A continuous clock that moves only when the test says so. A sleep resolves once
// `advance` has moved the clock past its wake-up time, in wake-up order; `cutShort`
// ends every pending sleep at once as cut short.
class ManualClock : public QObject {
    Q_OBJECT
public:
    ContinuousInstant now { std::chrono::seconds(100) };

    ModifierReleaseWait::Clock clock()
    {
        return { [this] { return now; },
            [this](std::chrono::nanoseconds d) -> QCoro::Task<bool> {
                auto sleeper = std::make_shared<ManualClockSleeper>();
                sleeper->wake = now + d;
                m_sleepers.push_back(sleeper);
                const bool completed = co_await qCoro(sleeper.get(), &ManualClockSleeper::woken);
                co_return completed;
            } };
    }

    std::size_t pendingSleeps() const { return m_sleepers.size(); }

    // Moves the clock by `by`, waking each sleeper whose time has come, in order;
    // events are processed between wake-ups so that woken tasks run their next step.
    void advance(std::chrono::nanoseconds by)
    {
        const ContinuousInstant end = now + by;
        for (;;) {
            QCoreApplication::processEvents();
            auto next = std::min_element(
                m_sleepers.begin(), m_sleepers.end(), [](const auto& a, const auto& b) { return a->wake < b->wake; });
            if (next == m_sleepers.end() || (*next)->wake > end)
                break;
            const auto sleeper = *next;
            m_sleepers.erase(next);
            now = std::max(now, sleeper->wake);
            emit sleeper->woken(true);
        }
        now = end;
        QCoreApplication::processEvents();
    }
    void cutShort()
    {
        auto sleepers = std::move(m_sleepers);
        m_sleepers.clear();
        for (const auto& s : sleepers)
            emit s->woken(false);
        QCoreApplication::processEvents();
    }

private:
    std::vector<std::shared_ptr<ManualClockSleeper>> m_sleepers;
};

} // namespace quorvik::test

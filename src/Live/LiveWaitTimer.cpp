/*
 * Creates an inner ContinuousTimer when armed and drops it on stop or on its first timeout, so
 * each start gives at most one timeout.
 */
#include "Live/LiveWaitTimer.h"

namespace quorvik {

LiveWaitTimer::LiveWaitTimer(QObject* parent)
    : ContinuousTimer(parent)
{
}

void LiveWaitTimer::start(std::chrono::milliseconds interval)
{
    if (!m_armed) {
        m_armed = new ContinuousTimer(this);
        connect(m_armed, &ContinuousTimer::timeout, this, [this] {
            // Released before the signal, so a slot that calls start() arms a fresh timer that
            // this release cannot take away.
            release();
            emit timeout();
        });
    }
    m_armed->start(interval);
}

void LiveWaitTimer::stop()
{
    release();
}

bool LiveWaitTimer::isActive() const
{
    return m_armed && m_armed->isActive();
}

void LiveWaitTimer::release()
{
    // Possibly inside the timer's own signal: it goes once that has returned.
    if (ContinuousTimer* timer = m_armed.data()) {
        m_armed = nullptr;
        timer->stop();
        timer->disconnect(this);
        timer->deleteLater();
    }
}

} // namespace quorvik

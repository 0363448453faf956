/*
 * Bridges the downloader's threads and the main thread. A report enters through the closure from
 * `handler`, is scaled to a fraction, and `submit` decides under the mutex whether to queue a call
 * on the application object's thread. The queued call publishes the highest mark known when it
 * runs.
 */
#include "OnDevice/Parakeet/ParakeetDownloadProgressRelay.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cmath>

namespace quorvik {

std::shared_ptr<ParakeetDownloadProgressRelay> ParakeetDownloadProgressRelay::create(Publish publish, Clock clock)
{
    if (!clock)
        clock = [] { return ContinuousClock::now(); };
    return std::shared_ptr<ParakeetDownloadProgressRelay>(
        new ParakeetDownloadProgressRelay(std::move(publish), std::move(clock)));
}

ParakeetDownloadProgressRelay::ParakeetDownloadProgressRelay(Publish publish, Clock clock)
    : m_publish(std::move(publish))
    , m_clock(std::move(clock))
{
}

std::function<void(const ParakeetDownloadProgress&)> ParakeetDownloadProgressRelay::handler()
{
    return [self = shared_from_this()](const ParakeetDownloadProgress& progress) {
        switch (progress.phase) {
        // An overall fraction of 0.25 goes on as 0.5. `compiling` then submits 1.0, so the mark is
        // full before unpacking ends.
        case ParakeetDownloadProgress::Phase::downloading:
            if (progress.filesTotal >= 1)
                self->submit(downloadFraction(progress.overallFraction));
            return;
        case ParakeetDownloadProgress::Phase::compiling:
            self->submit(1.0);
            return;
        case ParakeetDownloadProgress::Phase::listing:
            return;
        }
    };
}

double ParakeetDownloadProgressRelay::downloadFraction(double overallFraction)
{
    const double doubled = overallFraction * 2.0;
    if (std::isnan(doubled) || doubled < 0)
        return 0.0;
    return std::min(doubled, 1.0);
}

void ParakeetDownloadProgressRelay::submit(double value)
{
    const ContinuousInstant now = m_clock();
    bool deliver = false;
    {
        const std::lock_guard lock(m_mutex);
        // Also false for not-a-number.
        if (!(value > m_state.highWater))
            return;
        // Raised even when nothing is queued: a call already waiting picks it up, otherwise the
        // next delivery carries it.
        m_state.highWater = value;
        if (m_state.hopQueued)
            return;
        // After a hop at 0 ms, 0.3 at 60 ms is only recorded; 0.4 at 110 ms goes out.
        deliver = value >= 1.0 || !m_state.lastHop || now - *m_state.lastHop >= minimumGap;
        if (deliver) {
            m_state.hopQueued = true;
            m_state.lastHop = now;
        }
    }
    if (!deliver)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = shared_from_this()] {
            double mark = 0;
            {
                const std::lock_guard lock(self->m_mutex);
                // Cleared in the same locked step that reads the mark, so a later, higher report
                // can queue its own call.
                self->m_state.hopQueued = false;
                mark = self->m_state.highWater;
            }
            if (self->m_publish)
                self->m_publish(mark);
        },
        Qt::QueuedConnection);
}

} // namespace quorvik

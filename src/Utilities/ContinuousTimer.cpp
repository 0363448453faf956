/*
 * Arms a timerfd and turns its readiness into the timeout signal through a socket notifier, so the
 * thread needs a running event loop. The first start creates both, later ones reuse them, and stop
 * only disarms. m_active decides whether an expiry is reported.
 */
#include "Utilities/ContinuousTimer.h"

#include "Utilities/ContinuousClock.h"

#include "Logging/Logger.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace quorvik {

namespace {
itimerspec oneShot(std::chrono::milliseconds interval)
{
    using namespace std::chrono;
    // A zero it_value would disarm the timer; the shortest wait is one nanosecond.
    const nanoseconds ns = std::max(nanoseconds(interval), nanoseconds(1));
    // it_interval stays zero, so the timer does not repeat. 1500 ms becomes 1 second and 500000000
    // nanoseconds.
    itimerspec expiry {};
    expiry.it_value.tv_sec = time_t(duration_cast<seconds>(ns).count());
    expiry.it_value.tv_nsec = long((ns % seconds(1)).count());
    return expiry;
}
} // namespace

ContinuousTimer::ContinuousTimer(QObject* parent)
    : QObject(parent)
{
}

ContinuousTimer::~ContinuousTimer()
{
    // The notifier goes first, so it never watches a closed descriptor.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void ContinuousTimer::start(std::chrono::milliseconds interval)
{
    if (m_fd < 0) {
        m_fd = ::timerfd_create(ContinuousClock::clockId, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0) {
            Logger(LogCategory::timer).fault(QStringLiteral("timerfd_create failed: errno=%1"), errno);
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &ContinuousTimer::expired);
    }
    const itimerspec expiry = oneShot(interval);
    // Flags of 0 make the expiry relative to now, and it replaces an earlier one.
    m_active = ::timerfd_settime(m_fd, 0, &expiry, nullptr) == 0;
}

void ContinuousTimer::stop()
{
    m_active = false;
    if (m_fd >= 0) {
        const itimerspec disarm {};
        ::timerfd_settime(m_fd, 0, &disarm, nullptr);
    }
}

bool ContinuousTimer::isActive() const
{
    return m_active;
}

void ContinuousTimer::expired()
{
    // The read also clears the readiness; otherwise the notifier would keep firing.
    std::uint64_t count = 0;
    if (::read(m_fd, &count, sizeof count) != ssize_t(sizeof count) || !m_active)
        return; // disarmed or re-armed before we got here
    // Cleared before the signal, so a slot can call start again without its new state being
    // overwritten.
    m_active = false;
    emit timeout();
}

} // namespace quorvik

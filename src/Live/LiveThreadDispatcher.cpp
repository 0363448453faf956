#include "Live/LiveThreadDispatcher.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace quorvik {

LiveThreadDispatcher::LiveThreadDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent)
    , m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_wakeFd < 0)
        qFatal("LiveThreadDispatcher: no eventfd (errno %d)", errno);
}

LiveThreadDispatcher::~LiveThreadDispatcher()
{
    ::close(m_wakeFd);
}

// --- The loop ---

bool LiveThreadDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    m_interrupted.store(false);
    // Nothing listens to these here, as a rule: a pass need not walk into the signal.
    static const QMetaMethod awakeSignal = QMetaMethod::fromSignal(&QAbstractEventDispatcher::awake);
    static const QMetaMethod aboutToBlockSignal = QMetaMethod::fromSignal(&QAbstractEventDispatcher::aboutToBlock);
    if (isSignalConnected(awakeSignal))
        emit awake();
    // Events posted from now on write the wake-up descriptor, so the poll below does not
    // sleep past them.
    QCoreApplication::sendPostedEvents();

    const bool wait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !m_interrupted.load();
    if (wait && isSignalConnected(aboutToBlockSignal))
        emit aboutToBlock();
    if (m_interrupted.load())
        return false;

    // The poll set is rebuilt only when a notifier comes, goes or is switched: most passes
    // poll the same descriptors as the last.
    if (m_pollSetChanged) {
        m_polled.clear();
        m_polled.push_back({ m_wakeFd, POLLIN, 0 });
        for (QSocketNotifier* notifier : m_notifiers) {
            short events = POLLPRI;
            if (notifier->type() == QSocketNotifier::Read)
                events = POLLIN;
            else if (notifier->type() == QSocketNotifier::Write)
                events = POLLOUT;
            m_polled.push_back({ int(notifier->socket()), events, 0 });
        }
        m_pollSetChanged = false;
    }
    const nfds_t count = flags.testFlag(QEventLoop::ExcludeSocketNotifiers) ? 1 : nfds_t(m_polled.size());
    const bool timers = !flags.testFlag(QEventLoop::X11ExcludeTimers);

    timespec timeout {};
    timespec* until = &timeout; // no wait: a zero time-out
    if (wait) {
        until = nullptr; // until something happens
        if (timers && !m_timers.empty()) {
            auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
                return a.due < b.due;
            })->due;
            const auto left = std::max(next - Clock::now(), Clock::duration::zero());
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            timeout.tv_sec = time_t(seconds.count());
            timeout.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
            until = &timeout;
        }
    }
    int ready = 0;
    do {
        ready = ::ppoll(m_polled.data(), count, until, nullptr);
    } while (ready < 0 && errno == EINTR);

    bool handled = false;
    int notified = ready; // ready notifiers, once the wake-up is counted out
    if (ready > 0 && m_polled.front().revents) {
        quint64 wakes = 0;
        (void)::read(m_wakeFd, &wakes, sizeof wakes);
        handled = true;
        --notified;
    }
    if (notified > 0)
        handled = activateNotifiers(count) || handled;
    if (timers)
        handled = fireDueTimers() || handled;
    return handled;
}

void LiveThreadDispatcher::wakeUp()
{
    const quint64 one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) { }
}

void LiveThreadDispatcher::interrupt()
{
    m_interrupted.store(true);
    wakeUp();
}

// --- Socket notifiers ---

void LiveThreadDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) == m_notifiers.end()) {
        m_notifiers.push_back(notifier);
        m_pollSetChanged = true;
    }
}

void LiveThreadDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    if (std::erase(m_notifiers, notifier) > 0)
        m_pollSetChanged = true;
}

bool LiveThreadDispatcher::activateNotifiers(nfds_t polled)
{
    // Taken before any is activated: an activation may disable, delete or add notifiers.
    std::vector<QPointer<QSocketNotifier>> active;
    std::vector<QPointer<QSocketNotifier>> invalid;
    for (size_t i = 1; i < polled; ++i) {
        const short revents = m_polled[i].revents;
        if (!revents)
            continue;
        QSocketNotifier* notifier = m_notifiers[i - 1];
        if (revents & POLLNVAL) {
            invalid.emplace_back(notifier);
            continue;
        }
        const bool fires = notifier->type() == QSocketNotifier::Read ? (revents & (POLLIN | POLLHUP | POLLERR))
            : notifier->type() == QSocketNotifier::Write             ? (revents & (POLLOUT | POLLERR))
                                                                     : (revents & POLLPRI);
        if (fires)
            active.emplace_back(notifier);
    }
    for (const QPointer<QSocketNotifier>& notifier : invalid) {
        if (notifier) {
            qWarning("LiveThreadDispatcher: invalid socket %d, its notifier disabled", int(notifier->socket()));
            notifier->setEnabled(false);
        }
    }
    for (const QPointer<QSocketNotifier>& notifier : active) {
        if (!notifier || std::find(m_notifiers.begin(), m_notifiers.end(), notifier.data()) == m_notifiers.end())
            continue;
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(notifier.data(), &event);
    }
    return !active.empty();
}

// --- Timers ---

void LiveThreadDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object)
{
    const std::chrono::milliseconds every(std::max<qint64>(interval, 0));
    m_timers.push_back({ timerId, every, timerType, object, Clock::now() + every, false });
}

LiveThreadDispatcher::Timer* LiveThreadDispatcher::findTimer(int timerId)
{
    const auto it
        = std::find_if(m_timers.begin(), m_timers.end(), [timerId](const Timer& t) { return t.id == timerId; });
    return it == m_timers.end() ? nullptr : &*it;
}

bool LiveThreadDispatcher::unregisterTimer(int timerId)
{
    return std::erase_if(m_timers, [timerId](const Timer& t) { return t.id == timerId; }) > 0;
}

bool LiveThreadDispatcher::unregisterTimers(QObject* object)
{
    return std::erase_if(m_timers, [object](const Timer& t) { return t.object == object; }) > 0;
}

QList<QAbstractEventDispatcher::TimerInfo> LiveThreadDispatcher::registeredTimers(QObject* object) const
{
    QList<TimerInfo> found;
    for (const Timer& t : m_timers) {
        if (t.object == object)
            found.append(TimerInfo(t.id, int(t.interval.count()), t.type));
    }
    return found;
}

int LiveThreadDispatcher::remainingTime(int timerId)
{
    const Timer* t = findTimer(timerId);
    if (!t)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t->due - Clock::now());
    return int(std::max<qint64>(left.count(), 0));
}

bool LiveThreadDispatcher::fireDueTimers()
{
    const auto now = Clock::now();
    std::vector<std::pair<Clock::time_point, int>> due;
    for (const Timer& t : m_timers) {
        if (t.due <= now && !t.firing)
            due.emplace_back(t.due, t.id);
    }
    std::sort(due.begin(), due.end());
    for (const auto& [at, id] : due) {
        // An earlier timer's event may have stopped or restarted this one.
        Timer* t = findTimer(id);
        if (!t || t->firing || t->due > now)
            continue;
        // The next period counts from this one's end, or from now when it fell behind.
        t->due += t->interval;
        if (t->due <= now)
            t->due = now + t->interval;
        t->firing = true;
        QObject* object = t->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        if (Timer* still = findTimer(id))
            still->firing = false;
    }
    return !due.empty();
}

} // namespace quorvik

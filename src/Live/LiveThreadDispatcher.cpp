#include "Live/LiveThreadDispatcher.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QTimer>
#include <QTimerEvent>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <iterator>

namespace quorvik {

LiveThreadDispatcher::LiveThreadDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent)
    , m_epollFd(::epoll_create1(EPOLL_CLOEXEC))
    , m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_epollFd < 0 || m_wakeFd < 0)
        qFatal("LiveThreadDispatcher: no epoll or eventfd (errno %d)", errno);
    // Edge-triggered: each wake-up is one event, and nothing need read the counter back.
    epoll_event wake {};
    wake.events = EPOLLIN | EPOLLET;
    wake.data.fd = m_wakeFd;
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &wake) < 0)
        qFatal("LiveThreadDispatcher: the wake-up descriptor is not watched (errno %d)", errno);
}

LiveThreadDispatcher::~LiveThreadDispatcher()
{
    ::close(m_wakeFd);
    ::close(m_epollFd);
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
    // Taken before Qt's posted events are delivered, so every event posted before one of
    // these calls has run when it runs.
    std::vector<std::function<void()>> posted = takePosted();
    // Events posted from now on write the wake-up descriptor, so the poll below does not
    // sleep past them.
    QCoreApplication::sendPostedEvents();
    const bool ranPosted = !posted.empty();
    runPosted(posted);

    const bool wait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !m_interrupted.load();
    if (wait && isSignalConnected(aboutToBlockSignal))
        emit aboutToBlock();
    if (m_interrupted.load())
        return false;

    const bool timers = !flags.testFlag(QEventLoop::X11ExcludeTimers);

    timespec timeout {};
    timespec* until = &timeout; // no wait: a zero time-out
    if (wait) {
        until = nullptr; // until something happens
        if (const std::optional<Clock::time_point> next = timers ? nextDue() : std::nullopt) {
            const auto left = std::max(*next - Clock::now(), Clock::duration::zero());
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            timeout.tv_sec = time_t(seconds.count());
            timeout.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
            until = &timeout;
        }
    }
    int ready = 0;
    bool handled = ranPosted;
    if (flags.testFlag(QEventLoop::ExcludeSocketNotifiers)) {
        // Only a wake-up may end this wait; reading the counter leaves the edge as it was.
        pollfd wake { m_wakeFd, POLLIN, 0 };
        do {
            ready = ::ppoll(&wake, 1, until, nullptr);
        } while (ready < 0 && errno == EINTR);
        if (ready > 0) {
            quint64 wakes = 0;
            (void)::read(m_wakeFd, &wakes, sizeof wakes);
            handled = true;
        }
    } else {
        do {
            ready = ::epoll_pwait2(m_epollFd, m_ready.data(), int(m_ready.size()), until, nullptr);
        } while (ready < 0 && errno == EINTR);
        bool notified = false;
        for (int i = 0; i < ready; ++i) {
            if (m_ready[size_t(i)].data.fd == m_wakeFd)
                handled = true;
            else
                notified = true;
        }
        if (notified)
            handled = activateNotifiers(ready) || handled;
    }
    if (timers) {
        handled = runDueCalls() || handled;
        handled = fireDueTimers() || handled;
    }
    return handled;
}

void LiveThreadDispatcher::wakeUp()
{
    const quint64 one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) { }
}

void LiveThreadDispatcher::post(std::function<void()> call)
{
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.push_back(std::move(call));
        // One wake-up for a run of calls the loop has not taken yet.
        if (m_posted.size() > 1)
            return;
    }
    wakeUp();
}

std::vector<std::function<void()>> LiveThreadDispatcher::takePosted()
{
    // The spare keeps its capacity from pass to pass; a nested loop inside a call finds
    // none and starts a vector of its own.
    std::vector<std::function<void()>> calls = std::exchange(m_spare, {});
    std::lock_guard lock(m_postedMutex);
    calls.swap(m_posted);
    return calls;
}

void LiveThreadDispatcher::runPosted(std::vector<std::function<void()>>& calls)
{
    for (std::function<void()>& call : calls)
        call();
    calls.clear();
    if (m_spare.capacity() < calls.capacity())
        m_spare = std::move(calls);
}

void LiveThreadDispatcher::interrupt()
{
    m_interrupted.store(true);
    wakeUp();
}

// --- Socket notifiers ---

void LiveThreadDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end())
        return;
    m_notifiers.push_back(notifier);
    watch(int(notifier->socket()));
}

void LiveThreadDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    if (std::erase(m_notifiers, notifier) > 0)
        watch(int(notifier->socket()));
}

void LiveThreadDispatcher::watch(int fd)
{
    // One entry per descriptor, for all of its notifiers: epoll takes a descriptor once.
    std::uint32_t events = 0;
    for (QSocketNotifier* notifier : m_notifiers) {
        if (int(notifier->socket()) != fd)
            continue;
        events |= notifier->type() == QSocketNotifier::Read ? EPOLLIN
            : notifier->type() == QSocketNotifier::Write    ? EPOLLOUT
                                                            : EPOLLPRI;
    }
    auto watched = std::find_if(m_watched.begin(), m_watched.end(), [fd](const auto& w) { return w.first == fd; });
    const bool wasWatched = watched != m_watched.end();
    if (events == 0) {
        // A descriptor closed already left the set by itself.
        if (wasWatched) {
            (void)::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
            m_watched.erase(watched);
        }
        return;
    }
    epoll_event entry {};
    entry.events = events;
    entry.data.fd = fd;
    int done = ::epoll_ctl(m_epollFd, wasWatched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &entry);
    // A descriptor closed and opened again under its number has left the set meanwhile,
    // or is in it still under the same number.
    if (done < 0 && errno == ENOENT)
        done = ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &entry);
    else if (done < 0 && errno == EEXIST)
        done = ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, fd, &entry);
    if (done < 0) {
        qWarning("LiveThreadDispatcher: socket %d not watched (errno %d)", fd, errno);
        if (wasWatched)
            m_watched.erase(watched);
        return;
    }
    if (wasWatched)
        watched->second = events;
    else
        m_watched.emplace_back(fd, events);
}

bool LiveThreadDispatcher::activateNotifiers(int ready)
{
    // Taken before any is activated: an activation may disable, delete or add notifiers.
    std::vector<QPointer<QSocketNotifier>> active;
    for (int i = 0; i < ready; ++i) {
        const epoll_event& event = m_ready[size_t(i)];
        if (event.data.fd == m_wakeFd)
            continue;
        for (QSocketNotifier* notifier : m_notifiers) {
            if (int(notifier->socket()) != event.data.fd)
                continue;
            const bool fires = notifier->type() == QSocketNotifier::Read
                ? (event.events & (EPOLLIN | EPOLLHUP | EPOLLERR))
                : notifier->type() == QSocketNotifier::Write ? (event.events & (EPOLLOUT | EPOLLERR))
                                                             : (event.events & EPOLLPRI);
            if (fires)
                active.emplace_back(notifier);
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

std::optional<LiveThreadDispatcher::Clock::time_point> LiveThreadDispatcher::nextDue() const
{
    std::optional<Clock::time_point> next;
    for (const Timer& t : m_timers)
        next = next ? std::min(*next, t.due) : t.due;
    for (const Call& c : m_calls)
        next = next ? std::min(*next, c.due) : c.due;
    return next;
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

// --- Calls at an instant ---

void LiveThreadDispatcher::callAt(Clock::time_point due, std::function<void()> call)
{
    // Read by the next pass's wait, which this thread has not begun yet.
    m_calls.push_back({ due, std::move(call) });
}

void LiveThreadDispatcher::callOnThisThreadAt(Clock::time_point due, std::function<void()> call)
{
    QAbstractEventDispatcher* here = QAbstractEventDispatcher::instance();
    if (auto* ours = qobject_cast<LiveThreadDispatcher*>(here)) {
        ours->callAt(due, std::move(call));
        return;
    }
    const auto left
        = std::chrono::ceil<std::chrono::milliseconds>(std::max(due - Clock::now(), Clock::duration::zero()));
    QTimer::singleShot(left, Qt::PreciseTimer, here, std::move(call));
}

bool LiveThreadDispatcher::runDueCalls()
{
    if (m_calls.empty())
        return false;
    const auto now = Clock::now();
    // Taken out before any runs: a call may ask for another.
    const auto firstDue
        = std::stable_partition(m_calls.begin(), m_calls.end(), [now](const Call& c) { return c.due > now; });
    if (firstDue == m_calls.end())
        return false;
    std::vector<Call> due(std::make_move_iterator(firstDue), std::make_move_iterator(m_calls.end()));
    m_calls.erase(firstDue, m_calls.end());
    std::stable_sort(due.begin(), due.end(), [](const Call& a, const Call& b) { return a.due < b.due; });
    for (Call& c : due)
        c.call();
    return true;
}

} // namespace quorvik

#pragma once

#include <QAbstractEventDispatcher>
#include <poll.h>
#include <sys/epoll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace quorvik {

// The event loop of the live-socket thread: one epoll wait over its wake-up descriptor and
// its socket notifiers, with its timers kept here. Qt's GLib loop registers a notifier with
// GLib on every enable and signals its own wake-up each time, so every send (the socket's
// write notifier is enabled, then disabled once the frame is out) cost a second pass of
// the loop and four more system calls; here a send is one write and the thread's wake
// one wait. The epoll set changes only when a notifier does, so a wait hands the kernel
// no list to poll, and the wake-up descriptor is edge-triggered, so a wake needs no read.
// Posted events, timers and notifiers behave as in any Qt loop. It serves one thread, set
// on it before it starts; `wakeUp` and `interrupt` may come from any thread.
class LiveThreadDispatcher final : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    explicit LiveThreadDispatcher(QObject* parent = nullptr);
    ~LiveThreadDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

    using Clock = std::chrono::steady_clock;
    // Calls `call` once `due` has passed, from the loop's own wait: no timer object, no
    // timer event and no posted event between the wake and the call, so a sleeper woken
    // this way costs the thread one wait. From this dispatcher's thread only.
    void callAt(Clock::time_point due, std::function<void()> call);
    // The same on the calling thread's loop, whichever it runs: a precise single-shot
    // timer where that is not this dispatcher.
    static void callOnThisThreadAt(Clock::time_point due, std::function<void()> call);
    // From any thread: runs `call` on this dispatcher's thread at the start of its next
    // pass, with no event object and none of the posted-event delivery between the wake and
    // the call. Calls run in the order they were posted, and after every Qt event posted to
    // the thread before them; a Qt event posted after a call may still run before it.
    void post(std::function<void()> call);

private:
    struct Timer {
        int id = 0;
        std::chrono::milliseconds interval {};
        Qt::TimerType type = Qt::CoarseTimer;
        QObject* object = nullptr;
        Clock::time_point due {};
        bool firing = false; // inside its own timer event: not fired again meanwhile
    };

    Timer* findTimer(int timerId);
    // The notifiers of the ready descriptors among the first `ready` events.
    bool activateNotifiers(int ready);
    // Brings the descriptor's entry in the epoll set in line with its notifiers.
    void watch(int fd);
    bool fireDueTimers();
    bool runDueCalls();
    // The posted calls, taken out before this pass delivers Qt's posted events.
    std::vector<std::function<void()>> takePosted();
    void runPosted(std::vector<std::function<void()>>& calls);
    // The earliest instant a timer or a call is due; none when nothing is waiting.
    std::optional<Clock::time_point> nextDue() const;

    int m_epollFd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_interrupted = false;
    std::vector<QSocketNotifier*> m_notifiers;
    std::vector<std::pair<int, std::uint32_t>> m_watched; // descriptor, events in the epoll set
    std::vector<epoll_event> m_ready = std::vector<epoll_event>(16);
    std::vector<Timer> m_timers;
    struct Call {
        Clock::time_point due;
        std::function<void()> call;
    };
    std::vector<Call> m_calls;
    std::mutex m_postedMutex;
    std::vector<std::function<void()>> m_posted;
    std::vector<std::function<void()>> m_spare; // kept for the next pass's posted calls
};

} // namespace quorvik

#pragma once

#include <QAbstractEventDispatcher>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <vector>

class QSocketNotifier;

namespace quorvik {

// The event loop of the live-socket thread: one poll over its wake-up descriptor and its
// socket notifiers, with its timers kept here. Qt's GLib loop registers a notifier with
// GLib on every enable and signals its own wake-up each time, so every send (the socket's
// write notifier is enabled, then disabled once the frame is out) cost a second pass of
// the loop and four more system calls; here a send is one write and the thread's wake
// one poll. Posted events, timers and notifiers behave as in any Qt loop. It serves one
// thread, set on it before it starts; `wakeUp` and `interrupt` may come from any thread.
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

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        int id = 0;
        std::chrono::milliseconds interval {};
        Qt::TimerType type = Qt::CoarseTimer;
        QObject* object = nullptr;
        Clock::time_point due {};
        bool firing = false; // inside its own timer event: not fired again meanwhile
    };

    Timer* findTimer(int timerId);
    // The notifiers of the first `polled` entries of the poll set that are ready.
    bool activateNotifiers(nfds_t polled);
    bool fireDueTimers();

    int m_wakeFd = -1;
    std::atomic<bool> m_interrupted = false;
    std::vector<QSocketNotifier*> m_notifiers;
    std::vector<pollfd> m_polled; // the wake-up descriptor, then one entry per notifier
    bool m_pollSetChanged = true;
    std::vector<Timer> m_timers;
};

} // namespace quorvik

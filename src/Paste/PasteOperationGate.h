#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <coroutine>
#include <deque>

namespace quorvik {

// First come, first served: one clipboard transaction at a time. `leave()` hands the
// gate straight to the longest waiter, so no newcomer can take it in between.
// Main thread only.
class PasteOperationGate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Resolves once the caller holds the gate (at once when it is free).
    QCoro::Task<> enter();
    void leave();

    bool isOccupied() const { return m_occupied; }
    std::size_t waiterCount() const { return m_waiters.size(); }

private:
    struct Entry {
        PasteOperationGate* gate;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle) { gate->m_waiters.push_back(handle); }
        void await_resume() { }
    };

    bool m_occupied = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace quorvik

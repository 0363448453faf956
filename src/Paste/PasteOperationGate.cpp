#include "Paste/PasteOperationGate.h"

#include <QMetaObject>

namespace quorvik {

bool PasteOperationGate::Entry::await_ready()
{
    if (gate->m_occupied)
        return false;
    gate->m_occupied = true;
    return true;
}

QCoro::Task<> PasteOperationGate::enter()
{
    co_await Entry { this };
}

void PasteOperationGate::leave()
{
    if (m_waiters.empty()) {
        m_occupied = false;
        return;
    }
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    // The gate stays occupied: it passes to `next`, which resumes once the leaving
    // holder has returned to the event loop.
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace quorvik

#include "DecodeSlots.h"

namespace quorvik::localbackend {

DecodeSlots::DecodeSlots(int perUser)
    : m_perUser(std::max(perUser, 1))
{
}

DecodeSlots::Slot DecodeSlots::take(const QString& userID)
{
    {
        std::lock_guard lock(m_counts->mutex);
        int& held = m_counts->held[userID];
        if (held >= m_perUser)
            return nullptr;
        ++held;
    }
    // The slot keeps the counts alive: it may outlive the backend on a worker thread.
    return Slot(static_cast<const void*>(this), [counts = m_counts, userID](const void*) {
        std::lock_guard lock(counts->mutex);
        if (--counts->held[userID] <= 0)
            counts->held.remove(userID);
    });
}

bool DecodeSlots::available(const QString& userID) const
{
    std::lock_guard lock(m_counts->mutex);
    return m_counts->held.value(userID) < m_perUser;
}

} // namespace quorvik::localbackend

/*
 * Keeps one banner with its undo callbacks and a numbered timed dismissal. Showing, undoing and
 * dismissing all move the callbacks into a local and update the state before announcing the
 * change, and run a callback last, so a callback that shows a new banner doesn't have it
 * overwritten.
 */
#include "Views/Components/AppNotificationCenter.h"

#include "Utilities/FireAndForget.h"

#include <utility>

namespace quorvik {

AppNotificationCenter::AppNotificationCenter(std::chrono::milliseconds displayDuration, Sleep sleep, QObject* parent)
    : QObject(parent)
    , m_displayDuration(displayDuration)
    , m_sleep(std::move(sleep))
{
}

AppNotificationCenter::~AppNotificationCenter()
{
    if (m_notification && m_undo.gone)
        std::exchange(m_undo, {}).gone();
}

void AppNotificationCenter::show(const AppNotification& notification, Undo undo)
{
    // Starting a new dismissal cancels the pending one.
    const std::uint64_t dismissal = ++m_dismissals;
    m_pendingDismissal = dismissal;
    const bool replacing = m_notification.has_value();
    Undo replaced = std::exchange(m_undo, std::move(undo));
    m_notification = notification;
    emit notificationChanged();
    QPointer<AppNotificationCenter> center(this);
    const QUuid id = notification.id;
    fireAndForget(dismissAfterSleep(center, m_sleep, m_displayDuration, id, dismissal));
    if (replacing && replaced.gone)
        replaced.gone();
}

bool AppNotificationCenter::takeUndo(const QUuid& id)
{
    if (!m_notification || m_notification->id != id || !m_undo.undo)
        return false;
    // Taking both callbacks out means `gone` won't run for a banner that was undone.
    Undo taken = std::exchange(m_undo, {});
    m_notification.reset();
    m_pendingDismissal.reset();
    emit notificationChanged();
    taken.undo();
    return true;
}

void AppNotificationCenter::dismiss()
{
    Undo ending = std::exchange(m_undo, {});
    m_notification.reset();
    m_pendingDismissal.reset();
    emit notificationChanged();
    if (ending.gone)
        ending.gone();
}

// Static with arguments held by value, since the sleep may outlast the centre; the QPointer then
// reads null.
QCoro::Task<> AppNotificationCenter::dismissAfterSleep(QPointer<AppNotificationCenter> center, Sleep sleep,
    std::chrono::milliseconds duration, QUuid id, std::uint64_t dismissal)
{
    auto wait = sleep(duration);
    co_await wait;
    // Showing the same notification twice keeps its id, so the number tells the sleeps apart:
    // dismissal 1 wakes, finds 2 pending and stops.
    if (!center || center->m_pendingDismissal != dismissal)
        co_return;
    if (center->m_notification && center->m_notification->id == id)
        center->dismiss();
}

} // namespace quorvik

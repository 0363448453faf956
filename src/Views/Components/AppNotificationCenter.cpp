#include "Views/Components/AppNotificationCenter.h"

#include "Utilities/FireAndForget.h"

namespace quorvik {

AppNotificationCenter::AppNotificationCenter(std::chrono::milliseconds displayDuration, Sleep sleep, QObject* parent)
    : QObject(parent)
    , m_displayDuration(displayDuration)
    , m_sleep(std::move(sleep))
{
}

void AppNotificationCenter::show(const AppNotification& notification)
{
    // Starting a new dismissal cancels the pending one.
    const std::uint64_t dismissal = ++m_dismissals;
    m_pendingDismissal = dismissal;
    m_notification = notification;
    emit notificationChanged();
    QPointer<AppNotificationCenter> center(this);
    const QUuid id = notification.id;
    fireAndForget(dismissAfterSleep(center, m_sleep, m_displayDuration, id, dismissal));
}

QCoro::Task<> AppNotificationCenter::dismissAfterSleep(QPointer<AppNotificationCenter> center, Sleep sleep,
    std::chrono::milliseconds duration, QUuid id, std::uint64_t dismissal)
{
    auto wait = sleep(duration);
    co_await wait;
    if (!center || center->m_pendingDismissal != dismissal)
        co_return;
    if (center->m_notification && center->m_notification->id == id) {
        center->m_notification.reset();
        center->m_pendingDismissal.reset();
        emit center->notificationChanged();
    }
}

} // namespace quorvik

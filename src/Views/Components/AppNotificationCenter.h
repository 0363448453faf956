#pragma once

#include "Utilities/ContinuousSleep.h"
#include "Views/Components/AppNotification.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <optional>

namespace quorvik {

// The one banner of a window and its dismissal: presenting a banner replaces the
// current one at once, and each banner goes `displayDuration` after its own `show`.
// A replaced banner's dismissal is cancelled, and a dismissal clears only the banner
// it was started for, so it never clears a successor. Main thread only.
class AppNotificationCenter : public QObject {
    Q_OBJECT
public:
    explicit AppNotificationCenter(
        std::chrono::milliseconds displayDuration, Sleep sleep = continuousSleep(), QObject* parent = nullptr);

    const std::optional<AppNotification>& notification() const { return m_notification; }
    std::chrono::milliseconds displayDuration() const { return m_displayDuration; }
    bool hasPendingDismissal() const { return m_pendingDismissal.has_value(); }

    void show(const AppNotification& notification);

signals:
    void notificationChanged();

private:
    static QCoro::Task<> dismissAfterSleep(QPointer<AppNotificationCenter> center, Sleep sleep,
        std::chrono::milliseconds duration, QUuid id, std::uint64_t dismissal);

    std::chrono::milliseconds m_displayDuration;
    Sleep m_sleep;
    std::optional<AppNotification> m_notification;
    // The number of the pending dismissal; a dismissal whose number is not this one
    // was cancelled.
    std::optional<std::uint64_t> m_pendingDismissal;
    std::uint64_t m_dismissals = 0;
};

} // namespace quorvik

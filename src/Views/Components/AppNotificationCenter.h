#pragma once

#include "Utilities/ContinuousSleep.h"
#include "Views/Components/AppNotification.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quorvik {

// The one banner of a window and its dismissal: presenting a banner replaces the
// current one at once, and each banner goes `displayDuration` after its own `show`.
// A replaced banner's dismissal is cancelled, and a dismissal clears only the banner
// it was started for, so it never clears a successor. A banner may offer Undo: taking
// it runs its `undo` and the banner goes at once; a banner that goes any other way (its
// time ran out, another replaced it, the centre went with its window) runs its `gone`,
// so what it offered to undo becomes final. Main thread only.
class AppNotificationCenter : public QObject {
    Q_OBJECT
public:
    struct Undo {
        std::function<void()> undo; // none: the banner offers no Undo
        std::function<void()> gone;
    };

    explicit AppNotificationCenter(
        std::chrono::milliseconds displayDuration, Sleep sleep = continuousSleep(), QObject* parent = nullptr);
    ~AppNotificationCenter() override;

    const std::optional<AppNotification>& notification() const { return m_notification; }
    std::chrono::milliseconds displayDuration() const { return m_displayDuration; }
    bool hasPendingDismissal() const { return m_pendingDismissal.has_value(); }

    void show(const AppNotification& notification, Undo undo = {});
    // Whether the banner shown offers Undo.
    bool offersUndo() const { return m_notification && m_undo.undo; }
    // Takes the Undo of the banner `id` while it is the one shown; false otherwise.
    bool takeUndo(const QUuid& id);

signals:
    void notificationChanged();

private:
    // Clears the banner shown; its `gone` runs once the change is announced.
    void dismiss();
    static QCoro::Task<> dismissAfterSleep(QPointer<AppNotificationCenter> center, Sleep sleep,
        std::chrono::milliseconds duration, QUuid id, std::uint64_t dismissal);

    std::chrono::milliseconds m_displayDuration;
    Sleep m_sleep;
    std::optional<AppNotification> m_notification;
    Undo m_undo;
    // The number of the pending dismissal; a dismissal whose number is not this one
    // was cancelled.
    std::optional<std::uint64_t> m_pendingDismissal;
    std::uint64_t m_dismissals = 0;
};

} // namespace quorvik

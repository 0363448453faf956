/*
 * Passes the updater's readiness on to its own listeners through the event loop, without repeats,
 * and forwards manual checks.
 */
#include "Shell/UpdateService.h"

#include "Logging/Logger.h"

#include <QMetaObject>

namespace quorvik {

UpdateService::UpdateService(Updater& updater, QObject* parent)
    : QObject(parent)
    , m_updater(updater)
{
    connect(&m_updater, &Updater::canCheckForUpdatesChanged, this, &UpdateService::deliver, Qt::QueuedConnection);
    // Fetches the starting value, read when the event runs, as the signal reports only changes.
    QMetaObject::invokeMethod(
        this, [this] { deliver(m_updater.canCheckForUpdates()); }, Qt::QueuedConnection);
}

void UpdateService::checkForUpdates()
{
    Logger(LogCategory::updates).info("Manual update check triggered");
    m_updater.checkForUpdates();
}

void UpdateService::deliver(bool canCheck)
{
    // A first value of false is not announced, since the member starts as false.
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

} // namespace quorvik

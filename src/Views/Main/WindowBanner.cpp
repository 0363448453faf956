/*
 * Flattens the notification centre's optional banner into plain values QML can bind to, re-read
 * whenever the centre reports a change. Each getter here checks isShown() before it dereferences
 * the notification.
 */
#include "Views/Main/WindowBanner.h"

namespace quorvik {

WindowBanner::WindowBanner(Sleep sleep, QObject* parent)
    : QObject(parent)
    , m_notifications(duration, sleep ? std::move(sleep) : continuousSleep())
{
    connect(&m_notifications, &AppNotificationCenter::notificationChanged, this, &WindowBanner::changed);
}

QString WindowBanner::bannerID() const
{
    return isShown() ? m_notifications.notification()->id.toString(QUuid::WithoutBraces) : QString();
}

void WindowBanner::undo(const QString& bannerID)
{
    // Text that is no UUID, such as the empty id of a hidden banner, parses to a null id and is
    // ignored.
    const QUuid id(bannerID);
    if (!id.isNull())
        m_notifications.takeUndo(id);
}

QString WindowBanner::title() const
{
    return isShown() ? m_notifications.notification()->title : QString();
}

QString WindowBanner::message() const
{
    // The dereference relies on showsMessage() being true only when a message is held.
    return isShown() && m_notifications.notification()->showsMessage() ? *m_notifications.notification()->message
                                                                       : QString();
}

QString WindowBanner::icon() const
{
    return isShown() ? AppNotification::iconName(m_notifications.notification()->style) : QString();
}

int WindowBanner::accent() const
{
    return static_cast<int>(
        isShown() ? AppNotification::accentColor(m_notifications.notification()->style) : Tokens::Color::accent);
}

} // namespace quorvik

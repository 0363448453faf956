#pragma once

#include "Utilities/ContinuousSleep.h"
#include "Views/Components/AppNotificationCenter.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace quorvik {

// The main window's banner as its corner shows it: the one banner of the window's
// notification centre (each shown for `duration`) as its identity, title, message,
// icon and accent, all empty while none shows, and whether it offers Undo. Main thread only.
class WindowBanner : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    Q_PROPERTY(QString bannerID READ bannerID NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(int accent READ accent NOTIFY changed)
    Q_PROPERTY(bool undoable READ undoable NOTIFY changed)
public:
    static constexpr std::chrono::seconds duration { 5 };

    explicit WindowBanner(Sleep sleep, QObject* parent = nullptr);

    AppNotificationCenter& notifications() { return m_notifications; }
    const AppNotificationCenter& notifications() const { return m_notifications; }
    void show(const AppNotification& notification, AppNotificationCenter::Undo undo = {})
    {
        m_notifications.show(notification, std::move(undo));
    }

    bool isShown() const { return m_notifications.notification().has_value(); }
    QString bannerID() const;
    QString title() const;
    QString message() const;
    QString icon() const;
    int accent() const; // a Tokens::Color
    bool undoable() const { return m_notifications.offersUndo(); }
    // The banner's Undo button, or Ctrl+Z while it shows: nothing once that banner has gone.
    Q_INVOKABLE void undo(const QString& bannerID);

signals:
    void changed();

private:
    AppNotificationCenter m_notifications;
};

} // namespace quorvik

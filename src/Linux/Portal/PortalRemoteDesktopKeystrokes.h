#pragma once

#include "Paste/KeystrokeSender.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <cstdint>

namespace quorvik {

// The paste and copy keystrokes through the RemoteDesktop portal's keyboard (KDE
// Plasma, GNOME): one session, asked for the keyboard alone, started once at the
// program's start and kept for its life; its keys go out as key symbols. The desktop
// may ask the user first: until the answer comes, and for good after a refusal or a
// cancelled request, there is no keystroke (the paste leaves the text on the
// clipboard), and the log says why; never a paste reported that was not made.
class PortalRemoteDesktopKeystrokes : public QObject, public KeystrokeSender {
    Q_OBJECT
public:
    enum class Status { starting, ready, refused, ended };
    Q_ENUM(Status)

    explicit PortalRemoteDesktopKeystrokes(
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~PortalRemoteDesktopKeystrokes() override;

    Status status() const { return m_status; }

    [[nodiscard]] bool postPaste(Chord chord) override;
    void postCopy(Chord chord) override;
    bool modifiersHeld() override { return false; }

signals:
    void statusChanged();

private slots:
    void onSessionClosed(const QDBusMessage& message);

private:
    void createSession();
    void selectDevices();
    void startSession();
    // The keys of one chord, each pressed in order and released in reverse.
    bool chord(std::initializer_list<std::uint32_t> keysyms);
    void key(std::uint32_t keysym, bool pressed);
    void end(Status status, const QString& why);
    QDBusMessage call(const QString& method) const;

    QDBusConnection m_bus;
    Status m_status = Status::starting;
    QString m_session;
};

} // namespace quorvik

#pragma once

#include "Paste/KeystrokeSender.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>

namespace quorvik {

// The paste and copy keystrokes through the RemoteDesktop portal's keyboard (KDE
// Plasma, GNOME): one session, asked for the keyboard alone, started once at the
// program's start and kept for its life; its keys go out as key symbols. The desktop
// may ask the user first: until the answer comes, and for good after a refusal or a
// cancelled request, there is no keystroke (the paste leaves the text on the
// clipboard), and the log says why; never a paste reported that was not made.
//
// Each key goes out once the portal has answered the one before: the portal may handle
// calls that arrive together on threads of its own, in any order, and a Control let go
// before its V would type "v".
//
// Where the session has no clipboard road (GNOME 43), `Paste::typing` types the text
// itself, one key symbol a character: printable ASCII, line breaks and tabs, which
// every Latin keyboard layout has (the desktop drops a key symbol its layout lacks, so
// other text is refused whole and left on the clipboard).
class PortalRemoteDesktopKeystrokes : public QObject, public KeystrokeSender {
    Q_OBJECT
public:
    enum class Status { starting, ready, refused, ended };
    Q_ENUM(Status)
    enum class Paste { clipboardKeys, typing };

    explicit PortalRemoteDesktopKeystrokes(Paste paste = Paste::clipboardKeys,
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~PortalRemoteDesktopKeystrokes() override;

    Status status() const { return m_status; }

    [[nodiscard]] bool postPaste(Chord chord) override;
    void postCopy(Chord chord) override;
    bool modifiersHeld() override { return false; }
    bool typesText() const override { return m_paste == Paste::typing; }
    bool canType(const QString& text) const override;
    [[nodiscard]] bool typeText(const QString& text) override;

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
    void sendNextKey();
    void end(Status status, const QString& why);
    QDBusMessage call(const QString& method) const;

    bool keyboardReady() const;

    Paste m_paste;
    QDBusConnection m_bus;
    Status m_status = Status::starting;
    QString m_session;
    struct Key {
        std::uint32_t keysym;
        bool pressed;
    };
    std::deque<Key> m_keys; // waiting for the answer to the key in flight
    bool m_keyInFlight = false;
};

} // namespace quorvik

#pragma once

#include "Hotkeys/GlobalHotkeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QVariantMap>

#include <memory>

namespace quorvik {

struct PortalShortcut;

// The program's hotkeys as the desktop's own shortcuts, through the GlobalShortcuts
// portal (KDE Plasma, GNOME 48 and later, Hyprland): each hotkey number is one shortcut
// ("quorvik-1" for record), bound with its combination as the preferred trigger; the
// desktop may let the user take another, which it tells through ShortcutsChanged.
// Activated and Deactivated give the press and the release. Every change of the set
// binds it anew in a fresh session, after the caller's turn of the event loop.
//
// A portal that binds none of them (an empty answer: the desktop has no shortcuts for
// this program here) or refuses is no road: the hotkeys then go to `fallback` (X11's,
// through XWayland) from that moment on, and the log says so.
class PortalGlobalShortcuts : public QObject, public GlobalHotkeys {
    Q_OBJECT
public:
    enum class Status { binding, bound, fellBack };
    Q_ENUM(Status)

    explicit PortalGlobalShortcuts(std::unique_ptr<GlobalHotkeys> fallback,
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~PortalGlobalShortcuts() override;

    void setHandler(Handler handler) override;
    [[nodiscard]] tl::expected<Ref, GlobalHotkeyError> registerHotkey(
        std::uint32_t id, std::uint16_t keyCode, std::uint32_t modifiers) override;
    void unregisterHotkey(Ref ref) override;
    void setReservedKeys(QList<KeyEventTap::Grab> grabs) override;

    Status status() const { return m_status; }
    // The trigger the desktop shows for that hotkey number ("Shift+Meta+Space"), once
    // bound; empty before or without one.
    QString triggerDescription(std::uint32_t id) const { return m_triggers.value(id); }

    // The portal's form of a combination: "SHIFT+LOGO+space"; none for a key with no
    // symbol.
    static std::optional<QString> preferredTrigger(std::uint16_t keyCode, std::uint32_t modifiers);
    static QString shortcutID(std::uint32_t id);

signals:
    void statusChanged();
    // The desktop bound the shortcuts or the user changed one.
    void triggersChanged();

private slots:
    // Activated, Deactivated and ShortcutsChanged.
    void onPortalSignal(const QDBusMessage& message);

private:
    struct Wanted {
        std::uint32_t id = 0;
        QString trigger;
        std::optional<Ref> fallbackRef;
        std::uint16_t keyCode = 0;
        std::uint32_t modifiers = 0;
    };

    void scheduleBind();
    void bind();
    void bindInSession(const QString& session, std::uint64_t round);
    void takeBound(const QList<PortalShortcut>& shortcuts);
    void fallBack(const QString& why);
    void closeSession();
    void setStatus(Status status);
    std::optional<std::uint32_t> idOf(const QDBusObjectPath& session, const QString& shortcut) const;

    std::unique_ptr<GlobalHotkeys> m_fallback;
    QDBusConnection m_bus;
    Handler m_handler;
    QMap<Ref, Wanted> m_wanted;
    Ref m_nextRef = 1;
    Status m_status = Status::binding;
    bool m_bindQueued = false;
    std::uint64_t m_round = 0;
    QString m_session;
    QHash<std::uint32_t, QString> m_triggers;
};

} // namespace quorvik

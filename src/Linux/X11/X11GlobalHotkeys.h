#pragma once

#include "Hotkeys/GlobalHotkeys.h"
#include "Logging/Logger.h"

#include <QAbstractNativeEventFilter>

#include <map>
#include <vector>

#include <xcb/xcb.h>

namespace quorvik {

// Global hotkeys on the X display the application itself is connected to: each
// combination is a passive key grab on the root window (one for each state of Caps
// Lock and Num Lock), made with a checked request so that a grab another client holds
// comes back as a refused registration. Key events of the grabs reach the application's
// event loop, where a native event filter takes them and reports them on the main
// thread. Detectable auto-repeat is on and repeated presses of a held combination are
// dropped, so holding a key gives one press and one release.
class X11GlobalHotkeys final : public GlobalHotkeys, public QAbstractNativeEventFilter {
public:
    // The application's own X connection; without the xcb platform (no X display),
    // every registration is `unavailable`.
    X11GlobalHotkeys();
    ~X11GlobalHotkeys() override;

    void setHandler(Handler handler) override { m_handler = std::move(handler); }
    [[nodiscard]] tl::expected<Ref, GlobalHotkeyError> registerHotkey(
        std::uint32_t id, std::uint16_t keyCode, std::uint32_t modifiers) override;
    void unregisterHotkey(Ref ref) override;
    void setReservedKeys(QList<KeyEventTap::Grab> grabs) override { m_reserved = std::move(grabs); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Combination {
        std::uint8_t keycode = 0;
        std::uint16_t mask = 0; // X modifier state without Lock and Num Lock
        auto operator<=>(const Combination&) const = default;
    };
    struct Registration {
        Ref ref;
        std::uint32_t id;
        Combination combination;
    };

    bool overlapsReserved(const Combination& c) const;
    bool grab(const Combination& c, int* errorCode);
    void ungrab(const Combination& c);
    const Registration* oldestFor(const Combination& c) const;

    Logger m_log { LogCategory::hotkey };
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    Handler m_handler;
    QList<KeyEventTap::Grab> m_reserved;
    Ref m_nextRef = 1;
    // In the order they were made.
    std::vector<Registration> m_registrations;
    // The combination of each key now held down, with the number its press went to.
    std::map<std::uint8_t, std::uint32_t> m_held;
};

} // namespace quorvik

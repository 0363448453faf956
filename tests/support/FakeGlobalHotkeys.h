#pragma once

#include "Hotkeys/GlobalHotkeys.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace quorvik::test {

// Global hotkeys held in a list. Registrations succeed unless the test refuses a
// combination; `press` and `release` run the owner's handler at once, as a key of
// the display would, for the oldest registration of the combination.
class FakeGlobalHotkeys : public GlobalHotkeys {
public:
    struct Registration {
        Ref ref;
        std::uint32_t id;
        std::uint16_t keyCode;
        std::uint32_t modifiers;
    };

    void setHandler(Handler h) override { m_handler = std::move(h); }

    tl::expected<Ref, GlobalHotkeyError> registerHotkey(
        std::uint32_t id, std::uint16_t keyCode, std::uint32_t modifiers) override
    {
        ++attempts;
        for (const auto& [code, mods, error] : refusals) {
            if (code == keyCode && mods == modifiers)
                return tl::make_unexpected(error);
        }
        const Ref ref = m_nextRef++;
        registrations.append({ ref, id, keyCode, modifiers });
        return ref;
    }
    void unregisterHotkey(Ref ref) override
    {
        registrations.removeIf([&](const Registration& r) { return r.ref == ref; });
    }
    void setReservedKeys(QList<KeyEventTap::Grab> grabs) override { reserved = std::move(grabs); }

    // The numbers registered now, in registration order.
    QList<std::uint32_t> ids() const
    {
        QList<std::uint32_t> out;
        for (const Registration& r : registrations)
            out << r.id;
        return out;
    }
    std::optional<Registration> registrationOf(std::uint32_t id) const
    {
        for (const Registration& r : registrations) {
            if (r.id == id)
                return r;
        }
        return std::nullopt;
    }

    // Fires the combination's oldest registration; false when nothing holds it.
    bool press(std::uint16_t keyCode, std::uint32_t modifiers) { return fire(keyCode, modifiers, true); }
    bool release(std::uint16_t keyCode, std::uint32_t modifiers) { return fire(keyCode, modifiers, false); }
    // Reports a number as the display would, registered or not.
    void send(std::uint32_t id, bool pressed)
    {
        if (m_handler)
            m_handler(id, pressed);
    }

    void refuse(std::uint16_t keyCode, std::uint32_t modifiers,
        GlobalHotkeyError error = { GlobalHotkeyError::Kind::refused, 10 })
    {
        refusals.append({ keyCode, modifiers, error });
    }

    struct Refusal {
        std::uint16_t keyCode;
        std::uint32_t modifiers;
        GlobalHotkeyError error;
    };
    QList<Refusal> refusals;
    QList<Registration> registrations;
    QList<KeyEventTap::Grab> reserved;
    int attempts = 0;

private:
    bool fire(std::uint16_t keyCode, std::uint32_t modifiers, bool pressed)
    {
        const auto it = std::find_if(registrations.cbegin(), registrations.cend(),
            [&](const Registration& r) { return r.keyCode == keyCode && r.modifiers == modifiers; });
        if (it == registrations.cend())
            return false;
        send(it->id, pressed);
        return true;
    }

    Handler m_handler;
    Ref m_nextRef = 1;
};

} // namespace quorvik::test

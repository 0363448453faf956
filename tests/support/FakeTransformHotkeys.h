#pragma once

#include "Hotkeys/HotkeyHandling.h"

#include <QHash>
#include <QList>

namespace quorvik::test {

// A hotkey service that records every transform hotkey registration and lets the test
// press one; the fixed hotkeys do nothing.
class FakeTransformHotkeys final : public HotkeyHandling {
public:
    void registerHotkeys() override { }
    void registerCancelHotkey() override { }
    void unregisterCancelHotkey() override { }
    void resetAskGesture() override { }

    struct Registration {
        QUuid id;
        std::optional<HotkeyBinding> binding;
    };
    QList<Registration> registrations;
    QHash<QUuid, std::function<void(const QUuid&)>> actions;

    void registerTransformHotkey(
        const QUuid& id, std::optional<HotkeyBinding> binding, std::function<void(const QUuid&)> action) override
    {
        registrations.append({ id, binding });
        if (binding)
            actions.insert(id, std::move(action));
        else
            actions.remove(id);
    }

    // Presses the hotkey bound to the transform; false when it has none.
    bool press(const QUuid& id) const
    {
        const auto it = actions.constFind(id);
        if (it == actions.constEnd())
            return false;
        (*it)(id);
        return true;
    }
};

} // namespace quorvik::test

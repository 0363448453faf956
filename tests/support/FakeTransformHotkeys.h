#pragma once

#include "Assistant/TransformHotkeyRegistering.h"

#include <QHash>
#include <QList>

namespace quorvik::test {

// Records every transform hotkey registration and lets the test press one.
class FakeTransformHotkeys final : public TransformHotkeyRegistering {
public:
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

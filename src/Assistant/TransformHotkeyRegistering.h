#pragma once

#include "Hotkeys/HotkeyBinding.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace quorvik {

// What the transforms catalogue needs of the global hotkey service: bind (or, with no
// binding, unbind) one transform's hotkey. `action` runs on the main thread with the
// transform's id each time the hotkey is pressed. The hotkey service refuses bindings
// it cannot grab and logs why; nothing comes back here.
class TransformHotkeyRegistering {
public:
    virtual ~TransformHotkeyRegistering() = default;

    virtual void registerTransformHotkey(
        const QUuid& id, std::optional<HotkeyBinding> binding, std::function<void(const QUuid&)> action)
        = 0;
};

} // namespace quorvik

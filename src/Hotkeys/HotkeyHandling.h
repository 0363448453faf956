#pragma once

#include "Hotkeys/HotkeyBinding.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace quorvik {

// The hotkey service as the recording pipeline and the transforms catalogue hold it.
// The callbacks are read when they fire, on the main thread, so one set later takes
// effect at the next event.
class HotkeyHandling {
public:
    virtual ~HotkeyHandling() = default;

    std::function<void()> onToggleRecord;
    std::function<void()> onToggleRecordReleased;
    std::function<void()> onPrivatePaste;
    std::function<void()> onCancelRecord;
    std::function<void()> onRewriteSelection;
    std::function<void()> onBeginAsk;
    std::function<void()> onSubmitAsk;

    // Registers the fixed hotkeys and starts the key listeners; a second call only logs.
    virtual void registerHotkeys() = 0;
    // The cancel hotkey, held only while a capture runs; failures are only logged.
    virtual void registerCancelHotkey() = 0;
    virtual void unregisterCancelHotkey() = 0;
    // Ends any Ask gesture in progress.
    virtual void resetAskGesture() = 0;
    // Binds (or, with no binding, unbinds) one transform's hotkey; `action` runs with
    // the transform's id when it fires.
    virtual void registerTransformHotkey(
        const QUuid& id, std::optional<HotkeyBinding> binding, std::function<void(const QUuid&)> action)
        = 0;
};

} // namespace quorvik

#pragma once

#include "Hotkeys/HotkeyBinding.h"
#include "Views/Window/RebindTarget.h"

#include <QString>

#include <optional>

namespace quorvik {

class HotkeyService;
class TransformService;

// What a rebind of each target starts from, what it may take and what it collides
// with, and where a saved binding goes: the record, private-paste, rewrite, cancel and
// Ask hotkeys live in the hotkey service, a transform's in the transform service. Reads
// both services at every call; either may be missing (its hotkeys then count as unset
// and saving to it does nothing). Main thread only.
class RebindRules {
public:
    RebindRules(HotkeyService* hotkeys, TransformService* transforms);

    // The unset binding (0xFFFF, 0) where the target has none.
    HotkeyBinding currentBinding(const RebindTarget& target) const;
    // A bare modifier key for the record hotkey only; fn as the only modifier for Ask only.
    static bool allowsBareModifier(const RebindTarget& target);
    static bool allowsFunctionModifier(const RebindTarget& target);
    // Option for a transform's hotkey, nothing for the others.
    static std::uint32_t requiredModifiers(const RebindTarget& target);
    // The name of the first shortcut the candidate would take: a standard or terminal
    // shortcut (unless the candidate is the target's own binding), then the other fixed
    // hotkeys, then the transforms in list order. None for an invalid candidate.
    std::optional<QString> conflictLabel(const RebindTarget& target, const HotkeyBinding& binding) const;
    // Stores the binding. The hotkey service applies its own acceptance rules; a
    // transform takes only a valid binding that is no bare modifier and has no fn.
    void applyRebind(const RebindTarget& target, const HotkeyBinding& binding) const;

private:
    HotkeyService* m_hotkeys;
    TransformService* m_transforms;
};

} // namespace quorvik

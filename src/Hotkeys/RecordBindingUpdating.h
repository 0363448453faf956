#pragma once

#include "Hotkeys/HotkeyBinding.h"

namespace quorvik {

// What the onboarding needs of the hotkey service: storing a new record binding.
class RecordBindingUpdating {
public:
    virtual ~RecordBindingUpdating() = default;
    virtual void updateRecordBinding(const HotkeyBinding& binding) = 0;
};

} // namespace quorvik

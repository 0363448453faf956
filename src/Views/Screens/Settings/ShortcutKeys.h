#pragma once

#include "Hotkeys/HotkeyBinding.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// A binding's keys as a key-combination view takes them; the defaults show nothing.
struct ShortcutKeys {
    Q_GADGET
    QML_VALUE_TYPE(shortcutKeys)
    Q_PROPERTY(int keyCode MEMBER keyCode)
    Q_PROPERTY(int modifiers MEMBER modifiers)
public:
    int keyCode = 0xFFFF;
    int modifiers = 0;

    static ShortcutKeys of(const HotkeyBinding& binding) { return { int(binding.keyCode), int(binding.modifiers) }; }

    bool operator==(const ShortcutKeys&) const = default;
};

} // namespace quorvik

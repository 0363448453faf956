#pragma once

#include "Hotkeys/HotkeyBinding.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace quorvik {

class KeyboardLayout;

// The one token list every display of a binding comes from (key caps, inline hints,
// written phrases, spoken labels): the modifiers in a fixed order, as a Linux desktop
// names them ("Right Ctrl" standing in for fn, "Ctrl", "Alt", "Shift", "Super"), then
// the key's name (`HotkeyBinding::keyName`).
namespace KeyboardShortcutDisplay {

// The tokens of the set modifier bits; other bits add nothing.
QStringList modifierParts(std::uint32_t modifiers);
// The binding's tokens; "—" alone for a binding with neither key nor modifiers. Key
// names follow `layout`, or the current layout.
QStringList parts(const HotkeyBinding& binding);
QStringList parts(const HotkeyBinding& binding, const KeyboardLayout* layout);
// "Shift + Super + Space".
QString titlePhrase(const HotkeyBinding& binding);
QString titlePhrase(const QStringList& parts);
// "Shift plus Super plus Space"; a token with a symbol form is spoken by its name.
QString accessibilityLabel(const HotkeyBinding& binding);
QString accessibilityLabel(const QStringList& parts);

} // namespace KeyboardShortcutDisplay

} // namespace quorvik

#pragma once

#include "Utilities/JsonDecoding.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <tl/expected.hpp>

#include <cstdint>

namespace quorvik {

class KeyboardLayout;

// One configurable shortcut: a key code and a modifier mask. Both keep the program's
// stored, canonical numbering (position-based key codes: 0 = A, 49 = Space, 53 =
// Escape, 63 = fn; modifiers Command 0x100, Shift 0x200, Option 0x800, Control
// 0x1000, plus 0x10000 for the fn key). The X11 layer alone translates them.
struct HotkeyBinding {
    static constexpr std::uint16_t noKey = 0xFFFF;
    static constexpr std::uint16_t capsLockKey = 57;
    static constexpr std::uint32_t commandMask = 0x100;
    static constexpr std::uint32_t shiftMask = 0x200;
    static constexpr std::uint32_t optionMask = 0x800;
    static constexpr std::uint32_t controlMask = 0x1000;
    static constexpr std::uint32_t functionFlag = 0x10000;

    std::uint16_t keyCode = noKey;
    std::uint32_t modifiers = 0;

    bool operator==(const HotkeyBinding&) const = default;

    bool usesFunctionModifier() const { return (modifiers & functionFlag) != 0; }
    std::uint32_t carbonModifiers() const { return modifiers & ~functionFlag; }
    bool isBareModifier() const { return modifiers == 0 && isModifierKey(keyCode); }
    bool isValid() const;

    // The keys as the X keyboard names them, joined by "+": "Shift+Super+Space" for
    // Command-Shift-Space, "Ctrl+Alt+Space", "Right Ctrl+Space" for fn+Space, "Super"
    // for a bare Command key.
    QString displayString() const;

    // The display name of one key, following the current keyboard layout
    // (KeyboardLayout::current()).
    static QString keyName(std::uint16_t keyCode);
    static QString keyName(std::uint16_t keyCode, const KeyboardLayout* layout);

    // Left and right Command, Shift, Option and Control, and fn; Caps Lock is not one.
    static bool isModifierKey(std::uint16_t keyCode);

    // {"keyCode": n, "modifiers": n}; decoding needs both, in range, and ignores
    // anything else.
    QJsonObject toJsonObject() const;
    QByteArray toJson() const;
    [[nodiscard]] static tl::expected<HotkeyBinding, DecodingError> fromJsonObject(const QJsonObject& object);
    [[nodiscard]] static tl::expected<HotkeyBinding, DecodingError> fromJson(const QByteArray& data);
};

} // namespace quorvik

/*
 * Checks, names and encodes a shortcut made of a key code and a modifier mask. A key's name comes
 * from a fixed table first, and from the keyboard layout only for codes the table lacks, so
 * letters follow the layout while Space or F1 do not. JSON decoding checks the shape and the
 * number ranges alone. Whether a decoded binding can be used as a shortcut is a separate question,
 * which the caller has to put to isValid().
 */
#include "Hotkeys/HotkeyBinding.h"

#include "Hotkeys/KeyboardLayout.h"

#include "Utilities/StrictJsonDecoding.h"

#include <QJsonDocument>
#include <QStringList>

#include <cmath>

namespace quorvik {

namespace {

// Null means that the code has no fixed name and keyName() must ask the layout. A code added here
// no longer shows what the layout types for it.
const char16_t* fixedKeyName(std::uint16_t keyCode)
{
    switch (keyCode) {
    // punctuation whose name must not depend on the layout
    case 24:
        return u"=";
    case 27:
        return u"-";
    case 30:
        return u"]";
    case 33:
        return u"[";
    case 39:
        return u"'";
    case 41:
        return u";";
    case 42:
        return u"\\";
    case 43:
        return u",";
    case 44:
        return u"/";
    case 47:
        return u".";
    case 50:
        return u"`/~";
    // editing and navigation, named as QKeySequence names them; 114 sits where a PC
    // keyboard has Insert, and is that key on X
    case 36:
        return u"Return";
    case 48:
        return u"Tab";
    case 49:
        return u"Space";
    case 51:
        return u"Backspace";
    case 53:
        return u"Esc";
    case 114:
        return u"Ins";
    case 115:
        return u"Home";
    case 116:
        return u"PgUp";
    case 117:
        return u"Del";
    case 119:
        return u"End";
    case 121:
        return u"PgDown";
    case 123:
        return u"Left";
    case 124:
        return u"Right";
    case 125:
        return u"Down";
    case 126:
        return u"Up";
    // function keys
    case 122:
        return u"F1";
    case 120:
        return u"F2";
    case 99:
        return u"F3";
    case 118:
        return u"F4";
    case 96:
        return u"F5";
    case 97:
        return u"F6";
    case 98:
        return u"F7";
    case 100:
        return u"F8";
    case 101:
        return u"F9";
    case 109:
        return u"F10";
    case 103:
        return u"F11";
    case 111:
        return u"F12";
    case 105:
        return u"F13";
    case 107:
        return u"F14";
    case 113:
        return u"F15";
    case 106:
        return u"F16";
    case 64:
        return u"F17";
    case 79:
        return u"F18";
    case 80:
        return u"F19";
    // modifier keys, as the X keyboard has them: Command is Super, Option is Alt,
    // and Right Control stands in for fn
    case 54:
    case 55:
        return u"Super";
    case 56:
    case 60:
        return u"Shift";
    case 58:
    case 61:
        return u"Alt";
    case 59:
    case 62:
        return u"Ctrl";
    case 63:
        return u"Right Ctrl";
    default:
        return nullptr;
    }
}

} // namespace

// isValid() and isBareModifier() rest on this list, while the names come from fixedKeyName(), so a
// modifier code has to be added in both.
bool HotkeyBinding::isModifierKey(std::uint16_t keyCode)
{
    switch (keyCode) {
    case 54:
    case 55:
    case 56:
    case 60:
    case 58:
    case 61:
    case 59:
    case 62:
    case 63:
        return true;
    default:
        return false;
    }
}

bool HotkeyBinding::isValid() const
{
    // Caps Lock is not in isModifierKey(), so without this test it would pass below as an ordinary
    // key.
    if (keyCode == capsLockKey || keyCode == noKey)
        return false;
    // fn goes with one ordinary key and no other modifier: key 49 with 0x10000 passes, while
    // 0x10100 leaves 0x100 in carbonModifiers() and fails.
    if (usesFunctionModifier())
        return carbonModifiers() == 0 && !isModifierKey(keyCode);
    // A modifier key counts only when alone: key 55 with mask 0 passes, but with 0x200 it does
    // not.
    if (isModifierKey(keyCode))
        return modifiers == 0;
    return true;
}

QString HotkeyBinding::displayString() const
{
    // The order of the tests fixes the order of the text, whatever way the mask was built: key 49
    // with 0x1900 gives "Ctrl+Alt+Super+Space".
    QStringList parts;
    if (modifiers & functionFlag)
        parts << QStringLiteral("Right Ctrl");
    if (modifiers & controlMask)
        parts << QStringLiteral("Ctrl");
    if (modifiers & optionMask)
        parts << QStringLiteral("Alt");
    if (modifiers & shiftMask)
        parts << QStringLiteral("Shift");
    if (modifiers & commandMask)
        parts << QStringLiteral("Super");
    if (keyCode != noKey)
        parts << keyName(keyCode);
    return parts.join(u'+');
}

QString HotkeyBinding::keyName(std::uint16_t keyCode)
{
    // Held in a local so that the layout outlives the raw pointer passed on.
    const auto layout = KeyboardLayout::current();
    return keyName(keyCode, layout.get());
}

QString HotkeyBinding::keyName(std::uint16_t keyCode, const KeyboardLayout* layout)
{
    if (const char16_t* fixed = fixedKeyName(keyCode))
        return QString::fromUtf16(fixed);
    // No layout, or no answer from it, gives "?"; an empty answer gives the number instead, such
    // as "Key#10" for code 10.
    const std::optional<QString> typed = layout ? layout->characterForKey(keyCode) : std::nullopt;
    if (!typed)
        return QStringLiteral("?");
    if (typed->isEmpty())
        return QStringLiteral("Key#%1").arg(keyCode);
    // QString's case mapping is Unicode's own and never consults the locale.
    return typed->toUpper();
}

QJsonObject HotkeyBinding::toJsonObject() const
{
    // A double holds each 32-bit mask exactly, where an int could not take the upper half of the
    // range.
    return QJsonObject { { QStringLiteral("keyCode"), int(keyCode) },
        { QStringLiteral("modifiers"), double(modifiers) } };
}

QByteArray HotkeyBinding::toJson() const
{
    return QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact);
}

tl::expected<HotkeyBinding, DecodingError> HotkeyBinding::fromJsonObject(const QJsonObject& object)
{
    const auto key
        = StrictJson::requiredUnsigned(object, QStringLiteral("keyCode"), 65535.0, QStringLiteral("UInt16"), {});
    if (!key)
        return tl::make_unexpected(key.error());
    const auto mods
        = StrictJson::requiredUnsigned(object, QStringLiteral("modifiers"), 4294967295.0, QStringLiteral("UInt32"), {});
    if (!mods)
        return tl::make_unexpected(mods.error());
    // The cast loses nothing, since 65535 was the limit asked for above. That limit also lets
    // noKey through, which isValid() then refuses.
    return HotkeyBinding { static_cast<std::uint16_t>(*key), *mods };
}

tl::expected<HotkeyBinding, DecodingError> HotkeyBinding::fromJson(const QByteArray& data)
{
    // A parse error skips the lambda and is returned as it is.
    return StrictJson::parseObject(data).and_then([](const QJsonObject& object) { return fromJsonObject(object); });
}

} // namespace quorvik

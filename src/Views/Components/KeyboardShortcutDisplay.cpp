#include "Views/Components/KeyboardShortcutDisplay.h"

#include "Hotkeys/KeyboardLayout.h"
#include "Views/Components/KeyboardGlyphDescriptor.h"

namespace quorvik::KeyboardShortcutDisplay {

QStringList modifierParts(std::uint32_t modifiers)
{
    struct Row {
        std::uint32_t bit;
        const char* token;
    };
    static constexpr Row rows[] = {
        { HotkeyBinding::functionFlag, "Right Ctrl" },
        { HotkeyBinding::controlMask, "Ctrl" },
        { HotkeyBinding::optionMask, "Alt" },
        { HotkeyBinding::shiftMask, "Shift" },
        { HotkeyBinding::commandMask, "Super" },
    };
    QStringList tokens;
    for (const Row& row : rows)
        if (modifiers & row.bit)
            tokens << QString::fromLatin1(row.token);
    return tokens;
}

QStringList parts(const HotkeyBinding& binding)
{
    const auto layout = KeyboardLayout::current();
    return parts(binding, layout.get());
}

QStringList parts(const HotkeyBinding& binding, const KeyboardLayout* layout)
{
    QStringList tokens = modifierParts(binding.modifiers);
    if (binding.keyCode != HotkeyBinding::noKey)
        tokens << HotkeyBinding::keyName(binding.keyCode, layout);
    else if (tokens.isEmpty())
        tokens << QStringLiteral("—");
    return tokens;
}

QString titlePhrase(const HotkeyBinding& binding)
{
    return titlePhrase(parts(binding));
}

QString titlePhrase(const QStringList& parts)
{
    return parts.join(QStringLiteral(" + "));
}

QString accessibilityLabel(const HotkeyBinding& binding)
{
    return accessibilityLabel(parts(binding));
}

QString accessibilityLabel(const QStringList& parts)
{
    QStringList spoken;
    for (const QString& token : parts) {
        const auto glyph = KeyboardGlyphDescriptor::forLabel(token);
        spoken << (glyph ? glyph->accessibilityLabel : token);
    }
    return spoken.join(QStringLiteral(" plus "));
}

} // namespace quorvik::KeyboardShortcutDisplay

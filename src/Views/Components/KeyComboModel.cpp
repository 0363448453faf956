#include "Views/Components/KeyComboModel.h"

#include "Views/Components/KeyboardShortcutDisplay.h"

namespace quorvik {

KeyComboModel::KeyComboModel(QObject* parent)
    : QObject(parent)
{
}

void KeyComboModel::setKeyCode(int keyCode)
{
    // Out-of-range codes mean "no key", as a stored binding without one does.
    const auto code = keyCode >= 0 && keyCode < HotkeyBinding::noKey ? std::uint16_t(keyCode) : HotkeyBinding::noKey;
    if (code == m_binding.keyCode)
        return;
    m_binding.keyCode = code;
    emit changed();
}

void KeyComboModel::setModifiers(qint64 modifiers)
{
    const auto mask = std::uint32_t(modifiers & 0xFFFFFFFF);
    if (mask == m_binding.modifiers)
        return;
    m_binding.modifiers = mask;
    emit changed();
}

QStringList KeyComboModel::parts() const
{
    return KeyboardShortcutDisplay::parts(m_binding);
}

QString KeyComboModel::titlePhrase() const
{
    return KeyboardShortcutDisplay::titlePhrase(m_binding);
}

QString KeyComboModel::accessibilityLabel() const
{
    return KeyboardShortcutDisplay::accessibilityLabel(m_binding);
}

} // namespace quorvik

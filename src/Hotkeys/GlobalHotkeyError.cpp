/*
 * Gives each kind of registration failure three wordings: a full sentence, a short note to show
 * beside a binding, and a fixed code for the log. All three depend on the kind alone, so the
 * display's status number has to be reported separately where it is wanted.
 */
#include "Hotkeys/GlobalHotkeyError.h"

namespace quorvik {

QString GlobalHotkeyError::description() const
{
    switch (kind) {
    case Kind::refused:
        return QStringLiteral("Another program already uses this shortcut");
    case Kind::reserved:
        return QStringLiteral("Quorvik uses these keys itself (another shortcut, copy or paste)");
    case Kind::unsupportedKey:
        return QStringLiteral("This key can't be used for a global shortcut");
    case Kind::unavailable:
        return QStringLiteral("Global shortcuts need an X11 session");
    }
    // Only a value outside the enum gets this far and yields an empty text; a new kind needs a
    // case in all three methods.
    return {};
}

QString GlobalHotkeyError::bindingNote() const
{
    switch (kind) {
    case Kind::refused:
        return QStringLiteral("in use by another program");
    case Kind::reserved:
        return QStringLiteral("reserved by Quorvik");
    case Kind::unsupportedKey:
        return QStringLiteral("key not available");
    case Kind::unavailable:
        return QStringLiteral("not available");
    }
    return {};
}

QString GlobalHotkeyError::logCode() const
{
    switch (kind) {
    case Kind::refused:
        return QStringLiteral("hotkey_refused");
    case Kind::reserved:
        return QStringLiteral("hotkey_reserved");
    case Kind::unsupportedKey:
        return QStringLiteral("hotkey_unsupported_key");
    case Kind::unavailable:
        return QStringLiteral("hotkey_unavailable");
    }
    return {};
}

} // namespace quorvik

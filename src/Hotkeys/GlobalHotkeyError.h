#pragma once

#include <QString>

namespace quorvik {

// Why a global hotkey could not be registered.
struct GlobalHotkeyError {
    enum class Kind {
        refused, // the display refused the grab: another program holds the combination
        reserved, // the program's own key listeners or keystrokes use these keys
        unsupportedKey, // the key has no physical key on this display
        unavailable, // no display to register with
    };

    Kind kind = Kind::refused;
    // The display's own status for the refusal (an X error code), else -1.
    int status = -1;

    bool operator==(const GlobalHotkeyError&) const = default;

    QString description() const;
    // The few words shown beside a binding that did not take: "in use by another program".
    QString bindingNote() const;
    QString logCode() const;
};

} // namespace quorvik

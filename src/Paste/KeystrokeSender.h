#pragma once

#include <QString>

namespace quorvik {

// Synthetic keystrokes into the focused application, and the state of the modifier keys.
class KeystrokeSender {
public:
    // A terminal takes Ctrl+Shift+V and Ctrl+Shift+C: its Ctrl+C interrupts the program
    // running in it, and its Ctrl+V is a control character for that program. Some
    // terminals (xterm) paste only the primary selection, with Shift+Insert, and copy
    // their selection there by themselves: `primarySelection` has no copy keystroke.
    enum class Chord { standard, terminal, primarySelection };

    virtual ~KeystrokeSender() = default;

    // The paste keystroke; false when its events could not be made.
    [[nodiscard]] virtual bool postPaste(Chord chord) = 0;
    // The copy keystroke; reports nothing.
    virtual void postCopy(Chord chord) = 0;
    // Whether Shift, Control, Option (Alt) or Command (Super) is held now; Caps Lock and
    // fn do not count.
    virtual bool modifiersHeld() = 0;

    // Whether a paste types its text instead: a session whose clipboard reaches no other
    // program (GNOME 43 on Wayland gives no clipboard road from outside), where the
    // text goes key by key and the user's clipboard stays as it was.
    virtual bool typesText() const { return false; }
    // Whether every character of the text has a key this sender can type; a text that
    // has not is left on the clipboard whole, never typed in part.
    virtual bool canType(const QString& text) const
    {
        (void)text;
        return false;
    }
    // Types the text into the focused program; false when its events could not be made.
    [[nodiscard]] virtual bool typeText(const QString& text)
    {
        (void)text;
        return false;
    }
};

} // namespace quorvik

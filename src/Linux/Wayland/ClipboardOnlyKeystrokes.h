#pragma once

#include "Paste/KeystrokeSender.h"

namespace quorvik {

// A Wayland session that gives the program no road to the focused program's keyboard
// (no virtual keyboard, no remote-desktop portal): no paste keystroke can be made, so
// every paste ends with the text left on the clipboard for the user to paste.
class ClipboardOnlyKeystrokes : public KeystrokeSender {
public:
    [[nodiscard]] bool postPaste(Chord) override { return false; }
    void postCopy(Chord) override { }
    bool modifiersHeld() override { return false; }
};

} // namespace quorvik

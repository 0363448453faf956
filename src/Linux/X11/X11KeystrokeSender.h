#pragma once

#include "Linux/X11/X11ModifierState.h"
#include "Linux/X11/XcbHandles.h"
#include "Paste/KeystrokeSender.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace quorvik {

// Ctrl+V and Ctrl+C through XTest, on a connection of its own: Left Control (Right
// Control stands in for fn), and the key that types v (c) in the layout in use; in a
// layout without one, a key without any symbol, given the letter for it. The modifier
// state comes from the server.
class X11KeystrokeSender : public KeystrokeSender {
public:
    // `displayName` empty means $DISPLAY.
    explicit X11KeystrokeSender(QByteArray displayName = {});
    ~X11KeystrokeSender() override;
    X11KeystrokeSender(const X11KeystrokeSender&) = delete;
    X11KeystrokeSender& operator=(const X11KeystrokeSender&) = delete;

    [[nodiscard]] bool postPaste(Chord chord) override;
    void postCopy(Chord chord) override;
    bool modifiersHeld() override { return m_modifiers.modifiersHeld(); }

    // Whether keystrokes can be posted at all: an X display with XTest.
    bool available();

private:
    bool connect();
    std::optional<std::uint8_t> keycodeFor(std::uint32_t keysym, std::uint16_t fallbackKeyCode);
    // The layout's state now, on the keymap compiled last unless the server changed the
    // keymap since; none without XKB.
    std::unique_ptr<xkb_state, XkbDeleter> currentKeyboardState();
    // Gives the keycode the letter `keysym` (lower case); false when the server refused.
    bool bindSpareKey(std::uint8_t keycode, std::uint32_t keysym);
    bool postControlChord(std::uint32_t keysym, std::uint16_t fallbackKeyCode, Chord chord);

    const QByteArray m_displayName;
    xcb_connection_t* m_connection = nullptr;
    std::int32_t m_keyboardDevice = -1; // the core keyboard, once XKB is set up
    // Compiling the keymap takes a millisecond or two, so it is kept until the server
    // reports a change of it (a new layout, a key given a symbol).
    std::unique_ptr<xkb_context, XkbDeleter> m_xkbContext;
    std::unique_ptr<xkb_keymap, XkbDeleter> m_keymap;
    X11ModifierState m_modifiers;
};

} // namespace quorvik

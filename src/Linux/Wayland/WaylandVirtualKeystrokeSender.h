#pragma once

#include "Paste/KeystrokeSender.h"

#include <QString>

#include <cstdint>
#include <memory>

struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace quorvik {

class WaylandConnection;

// The paste and copy keystrokes through the compositor's virtual-keyboard protocol
// (wlroots compositors), on a connection of its own. One keyboard with one keymap (US
// keys: the keystrokes name keys, not letters) for the life of the program: the
// compositor hands a new keyboard's keymap to the focused program, which loses a key
// that comes before it has taken the keymap in.
class WaylandVirtualKeystrokeSender : public KeystrokeSender {
public:
    // `socket` empty means $WAYLAND_DISPLAY.
    explicit WaylandVirtualKeystrokeSender(const QString& socket = {});
    ~WaylandVirtualKeystrokeSender() override;

    // Whether the compositor gave a keyboard and took its keymap.
    bool isAvailable() const { return m_keyboard != nullptr; }

    [[nodiscard]] bool postPaste(Chord chord) override;
    void postCopy(Chord chord) override;
    // A Wayland client sees the keyboard only while it has the focus: nothing to ask.
    bool modifiersHeld() override { return false; }

private:
    bool uploadKeymap();
    // Presses the modifiers, taps the key, lets go; false when nothing could be sent.
    bool chord(std::uint32_t modifierKeys, std::uint32_t key);
    void key(std::uint32_t code, bool pressed);

    std::unique_ptr<WaylandConnection> m_connection;
    zwp_virtual_keyboard_manager_v1* m_manager = nullptr;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    std::uint32_t m_controlMask = 0;
    std::uint32_t m_shiftMask = 0;
};

} // namespace quorvik

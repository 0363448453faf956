#pragma once

#include "Hotkeys/HotkeyBinding.h"
#include "Views/Modals/HotkeyCaptureState.h"

#include <cstdint>
#include <functional>

namespace quorvik {

// Builds one key combination from key presses and modifier changes, and writes every
// step into its output as it forms: a committed combination (always a valid binding),
// pending modifiers (0xFFFF and the mask), the unset binding after Escape, a bare
// modifier where `allowsBareModifier`, fn as the only modifier where
// `allowsFunctionModifier`. A commit does not end the recording; the next press starts
// a new capture. Flags are the key event flags held after the event (KeyEventFlags);
// each handler answers whether the event is swallowed. Main thread only.
class HotkeyRecorder {
public:
    using Write = std::function<void(const HotkeyBinding&)>;

    static constexpr std::uint16_t escapeKey = 53;
    static constexpr std::uint16_t fnKey = 63;

    HotkeyRecorder(bool allowsBareModifier, bool allowsFunctionModifier, Write write);

    bool isRecording() const { return m_recording; }
    // Starting while recording does nothing; stopping keeps what was captured.
    void startRecording();
    void stopRecording();

    bool keyDown(std::uint16_t keyCode, std::uint64_t flags);
    bool flagsChanged(std::uint16_t keyCode, std::uint64_t flags);
    // fn as the key listeners report it ("quorvik.fnKeyChanged").
    void handleFn(bool isDown);

    // The binding modifier mask of key event flags: Command, Shift, Option, Control;
    // every other flag (Caps Lock, fn) gives nothing.
    static std::uint32_t carbonMask(std::uint64_t flags);
    // The flag a modifier key of this kind sets while held; 0 for another key.
    static std::uint64_t ownFlag(std::uint16_t keyCode);

    const HotkeyCaptureState& state() const { return m_state; }

private:
    void write(const HotkeyBinding& binding) const;
    bool exactlyOneKind() const { return m_state.pressedMods.size() == 1; }

    bool m_allowsBareModifier;
    bool m_allowsFunctionModifier;
    Write m_write;
    bool m_recording = false;
    HotkeyCaptureState m_state;
};

} // namespace quorvik

/*
 * Turns key presses and modifier changes into bindings and hands each step to the write callback.
 * While recording, flagsChanged() and handleFn() collect modifiers in m_state, and keyDown() joins
 * them with a regular key and marks the capture committed through sawKeyDown. The next press after
 * a commit clears m_state first, so a new combination does not inherit the old one's modifiers.
 */
#include "Views/Modals/HotkeyRecorder.h"

#include "Hotkeys/KeyEventTap.h"

namespace quorvik {

namespace {

// Keeps bits 16 to 31 of the flags and drops the rest: 0x00100108 becomes 0x00100000.
constexpr std::uint64_t deviceIndependent = 0xFFFF0000;

} // namespace

HotkeyRecorder::HotkeyRecorder(bool allowsBareModifier, bool allowsFunctionModifier, Write write)
    : m_allowsBareModifier(allowsBareModifier)
    , m_allowsFunctionModifier(allowsFunctionModifier)
    , m_write(std::move(write))
{
}

void HotkeyRecorder::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    m_state.reset();
}

void HotkeyRecorder::stopRecording()
{
    m_recording = false;
}

std::uint32_t HotkeyRecorder::carbonMask(std::uint64_t flags)
{
    namespace F = KeyEventFlags;
    std::uint32_t mask = 0;
    if (flags & F::command)
        mask |= HotkeyBinding::commandMask;
    if (flags & F::shift)
        mask |= HotkeyBinding::shiftMask;
    if (flags & F::option)
        mask |= HotkeyBinding::optionMask;
    if (flags & F::control)
        mask |= HotkeyBinding::controlMask;
    return mask;
}

std::uint64_t HotkeyRecorder::ownFlag(std::uint16_t keyCode)
{
    const std::optional<BareModifier> kind = BareModifiers::from(keyCode);
    return kind ? BareModifiers::flagBit(*kind) : 0;
}

void HotkeyRecorder::write(const HotkeyBinding& binding) const
{
    if (m_write)
        m_write(binding);
}

bool HotkeyRecorder::keyDown(std::uint16_t keyCode, std::uint64_t flags)
{
    if (!m_recording)
        return false;
    const std::uint64_t f = flags & deviceIndependent;
    // Escape clears the binding only with no flag left after masking; with a modifier held it is
    // treated like any other key.
    if (keyCode == escapeKey && f == 0) {
        write({ HotkeyBinding::noKey, 0 });
        m_state.reset();
        return true;
    }
    if (m_state.sawKeyDown)
        m_state.reset();
    // Modifiers already released still count: Control tapped alone and then K gives Control+K. The
    // event's own flags add those held since before the capture.
    std::uint32_t mask = m_state.accumulated | carbonMask(f);
    // fn counts only when no other modifier does: fn and Shift with a key give Shift alone.
    if (m_allowsFunctionModifier && m_state.pressedMods.count(BareModifier::fn) != 0 && mask == 0)
        mask = HotkeyBinding::functionFlag;
    const HotkeyBinding candidate { keyCode, mask };
    // Refused before sawKeyDown is set, so the modifiers collected so far stay for the next key.
    if (!candidate.isValid())
        return false;
    m_state.sawKeyDown = true;
    write(candidate);
    return true;
}

bool HotkeyRecorder::flagsChanged(std::uint16_t keyCode, std::uint64_t flags)
{
    if (!m_recording || !HotkeyBinding::isModifierKey(keyCode))
        return false;
    const std::uint64_t f = flags & deviceIndependent;
    const bool isDown = (f & ownFlag(keyCode)) != 0;
    if (m_state.sawKeyDown) {
        if (!isDown)
            return true; // a release after a commit changes nothing
        // Falls through, so this press becomes the first modifier of the new capture.
        m_state.reset();
    } else if (!isDown && f == 0) {
        // The last modifier came up without a key.
        if (m_allowsBareModifier && exactlyOneKind())
            write({ m_state.lastBareVkey, 0 });
        else
            write({ HotkeyBinding::noKey, m_state.accumulated });
        return true;
    }
    // A release with other modifiers still held skips this: after Control+Shift, letting Shift go
    // writes both again.
    if (isDown) {
        if (const std::optional<BareModifier> kind = BareModifiers::from(keyCode)) {
            m_state.pressedMods.insert(*kind);
            m_state.lastBareVkey = keyCode;
        }
        m_state.accumulated |= carbonMask(f);
    }
    // A lone Shift is written as pending while held, even where bare modifiers are allowed, and
    // becomes a bare binding only on its release.
    if (m_state.accumulated != 0)
        write({ HotkeyBinding::noKey, m_state.accumulated });
    else if (m_allowsBareModifier && exactlyOneKind())
        write({ m_state.lastBareVkey, 0 });
    return true;
}

void HotkeyRecorder::handleFn(bool isDown)
{
    if (!m_recording)
        return;
    if (m_state.sawKeyDown) {
        if (!isDown)
            return;
        m_state.reset();
    }
    if (isDown) {
        m_state.pressedMods.insert(BareModifier::fn);
        m_state.lastBareVkey = fnKey;
    }
    // Unlike the other modifiers, fn leaves the capture when released: pressed alone it writes
    // functionFlag, and its release writes an empty mask.
    if (m_allowsFunctionModifier) {
        if (!isDown)
            m_state.pressedMods.erase(BareModifier::fn);
        const bool fnHeld = m_state.pressedMods.count(BareModifier::fn) != 0;
        write({ HotkeyBinding::noKey, m_state.accumulated | (fnHeld ? HotkeyBinding::functionFlag : 0) });
        return;
    }
    if (m_allowsBareModifier && m_state.pressedMods == std::set<BareModifier> { BareModifier::fn }
        && m_state.accumulated == 0) {
        write({ fnKey, 0 });
        return;
    }
    if (m_state.accumulated != 0)
        write({ HotkeyBinding::noKey, m_state.accumulated });
}

} // namespace quorvik

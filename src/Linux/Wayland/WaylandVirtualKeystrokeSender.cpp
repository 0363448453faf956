/*
 * Turns paste and copy requests into key events on a virtual keyboard that the Wayland compositor
 * creates for its seat. Construction binds the protocol's manager, creates the keyboard and
 * uploads a keymap, and a failure on the way leaves the keyboard pointer null, which makes later
 * chords return false. A request picks a modifier set and a key, and the chord code sends presses,
 * modifier state and releases in order, then flushes them together. The modifier masks sent with a
 * chord come from the uploaded keymap, so the upload has to come first.
 */
#include "Linux/Wayland/WaylandVirtualKeystrokeSender.h"

#include "Linux/Wayland/WaylandConnection.h"
#include "Logging/Logger.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QElapsedTimer>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quorvik {

namespace {

const Logger& keysLog()
{
    static const Logger logger(LogCategory::wayland);
    return logger;
}

// Which modifier keys a chord holds, as bits of our own.
constexpr std::uint32_t holdControl = 1;
constexpr std::uint32_t holdShift = 2;

// Timestamps for key events, counted from the first call, so only differences between them mean
// anything. The 32-bit value wraps after about 49 days.
std::uint32_t milliseconds()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return std::uint32_t(clock.elapsed());
}

} // namespace

WaylandVirtualKeystrokeSender::WaylandVirtualKeystrokeSender(const QString& socket)
    : m_connection(std::make_unique<WaylandConnection>(socket))
{
    if (!m_connection->isConnected())
        return;
    m_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        m_connection->bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    wl_seat* seat = m_connection->seat();
    if (!m_manager || !seat) {
        keysLog().info("The compositor offers no virtual keyboard: no paste keystroke on this road");
        return;
    }
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager, seat);
    // The upload only queues a request; the round trip makes the compositor process it, so a
    // rejection shows up here and not at the first paste.
    if (!uploadKeymap() || !m_connection->roundtrip()) {
        keysLog().error("The compositor did not take the virtual keyboard's keymap");
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
        m_keyboard = nullptr;
        return;
    }
    keysLog().info("Paste keystrokes go through the compositor's virtual keyboard");
}

WaylandVirtualKeystrokeSender::~WaylandVirtualKeystrokeSender()
{
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_manager)
        zwp_virtual_keyboard_manager_v1_destroy(m_manager);
    // Destroy requests are only buffered, so they are flushed while the connection member still
    // exists.
    m_connection->flush();
}

bool WaylandVirtualKeystrokeSender::uploadKeymap()
{
    // Without environment names, XKB_DEFAULT_* variables cannot change the layout, and the key
    // codes keep their US meaning.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context)
        return false;
    const xkb_rule_names names { "evdev", "pc105", "us", "", "" };
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    bool sent = false;
    if (text) {
        // The keymap decides each modifier's bit. With Shift at index 0 and Control at index 2,
        // the masks are 1 and 4, so both together send 5, whereas holdControl | holdShift is 3.
        m_controlMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        m_shiftMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        // The size counts the terminating NUL, which is copied and announced with the text.
        const size_t size = std::strlen(text) + 1;
        const int fd = ::memfd_create("quorvik-keymap", MFD_CLOEXEC);
        if (fd >= 0 && ::ftruncate(fd, off_t(size)) == 0) {
            void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (map != MAP_FAILED) {
                std::memcpy(map, text, size);
                ::munmap(map, size);
                zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, std::uint32_t(size));
                sent = true;
            }
        }
        if (fd >= 0)
            ::close(fd); // the request carries its own copy of the descriptor
        std::free(text);
    }
    if (keymap)
        xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return sent;
}

void WaylandVirtualKeystrokeSender::key(std::uint32_t code, bool pressed)
{
    zwp_virtual_keyboard_v1_key(
        m_keyboard, milliseconds(), code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

// Key events and modifier state are separate requests here: pressing Control alone does not set
// the mask, so both are sent.
bool WaylandVirtualKeystrokeSender::chord(std::uint32_t modifierKeys, std::uint32_t keyCode)
{
    if (!m_keyboard || !m_connection->isConnected())
        return false;
    std::uint32_t mask = 0;
    // A modifiers event first makes this keyboard the seat's current one before any key.
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
    if (modifierKeys & holdControl) {
        key(KEY_LEFTCTRL, true);
        mask |= m_controlMask;
    }
    if (modifierKeys & holdShift) {
        key(KEY_LEFTSHIFT, true);
        mask |= m_shiftMask;
    }
    // Must precede the key press, or the target would see a plain key without its modifiers.
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, mask, 0, 0, 0);
    key(keyCode, true);
    key(keyCode, false);
    if (modifierKeys & holdShift)
        key(KEY_LEFTSHIFT, false);
    if (modifierKeys & holdControl)
        key(KEY_LEFTCTRL, false);
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
    m_connection->flush();
    // True means the connection survived the flush, not that the focused program acted on the
    // keys.
    return m_connection->isConnected();
}

bool WaylandVirtualKeystrokeSender::postPaste(Chord chord)
{
    switch (chord) {
    case Chord::standard:
        return this->chord(holdControl, KEY_V);
    case Chord::terminal:
        return this->chord(holdControl | holdShift, KEY_V);
    case Chord::primarySelection:
        return this->chord(holdShift, KEY_INSERT);
    }
    // Reached only by a value outside the enumerators.
    return false;
}

void WaylandVirtualKeystrokeSender::postCopy(Chord chord)
{
    switch (chord) {
    case Chord::standard:
        (void)this->chord(holdControl, KEY_C);
        return;
    case Chord::terminal:
        (void)this->chord(holdControl | holdShift, KEY_C);
        return;
    case Chord::primarySelection:
        return; // the terminal put its selection there itself
    }
}

} // namespace quorvik

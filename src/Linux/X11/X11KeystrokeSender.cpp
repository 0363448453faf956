#include "Linux/X11/X11KeystrokeSender.h"

#include "Linux/X11/X11KeyTable.h"
#include "Linux/X11/X11SyntheticKeys.h"
#include "Linux/X11/XcbHandles.h"

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace quorvik {

namespace {
using X11KeyTable::leftControlKeycode;
constexpr std::uint8_t leftShiftKeycode = 50;
constexpr std::uint32_t keysymV = 0x76, keysymC = 0x63, keysymInsert = 0xff63;
constexpr std::uint16_t ansiV = 9, ansiC = 8, helpKey = 114; // Help is where Insert is

} // namespace

X11KeystrokeSender::X11KeystrokeSender(QByteArray displayName)
    : m_displayName(displayName)
    , m_modifiers(std::move(displayName))
{
}

X11KeystrokeSender::~X11KeystrokeSender()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11KeystrokeSender::connect()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), nullptr);
    const xcb_query_extension_reply_t* xtest
        = xcb_connection_has_error(m_connection) ? nullptr : xcb_get_extension_data(m_connection, &xcb_test_id);
    if (!xtest || !xtest->present) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    m_keyboardDevice = -1;
    return true;
}

bool X11KeystrokeSender::available()
{
    return connect();
}

std::optional<std::uint8_t> X11KeystrokeSender::keycodeFor(std::uint32_t keysym, std::uint16_t fallbackKeyCode)
{
    // The key that types the letter in the layout now in use, so that Ctrl+V is Ctrl+V
    // on Dvorak too. Read afresh each time: the user may have switched layouts.
    if (m_keyboardDevice < 0
        && xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        m_keyboardDevice = xkb_x11_get_core_keyboard_device_id(m_connection);
    if (m_keyboardDevice >= 0) {
        std::unique_ptr<xkb_context, XkbDeleter> context(xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES));
        std::unique_ptr<xkb_keymap, XkbDeleter> keymap(context ? xkb_x11_keymap_new_from_device(context.get(),
                                                           m_connection, m_keyboardDevice, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                                               : nullptr);
        std::unique_ptr<xkb_state, XkbDeleter> state(
            keymap ? xkb_x11_state_new_from_device(keymap.get(), m_connection, m_keyboardDevice) : nullptr);
        if (state) {
            const xkb_keycode_t first = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap.get()), 8);
            const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap.get()), 255);
            for (xkb_keycode_t key = first; key <= last; ++key) {
                const xkb_layout_index_t group = xkb_state_key_get_layout(state.get(), key);
                if (group == XKB_LAYOUT_INVALID)
                    continue;
                const xkb_keysym_t* syms = nullptr;
                if (xkb_keymap_key_get_syms_by_level(keymap.get(), key, group, 0, &syms) == 1 && syms[0] == keysym)
                    return std::uint8_t(key);
            }
            // No key types it in this layout (Cyrillic alone, say), and applications
            // then find no shortcut in Ctrl with the physical key: a key that has no
            // symbol at all is given the letter, and stays so for the next keystroke.
            for (xkb_keycode_t key = last; key >= first; --key) {
                if (xkb_keymap_num_layouts_for_key(keymap.get(), key) != 0)
                    continue;
                if (bindSpareKey(std::uint8_t(key), keysym))
                    return std::uint8_t(key);
                break;
            }
        }
    }
    // Nothing better: the physical key.
    return X11KeyTable::xKeycode(fallbackKeyCode);
}

bool X11KeystrokeSender::bindSpareKey(std::uint8_t keycode, std::uint32_t keysym)
{
    // The letter and its capital, as a letter key has them.
    const xcb_keysym_t syms[] = { keysym, keysym - 0x20 };
    const xcb_void_cookie_t cookie
        = xcb_change_keyboard_mapping_checked(m_connection, 1, keycode, std::uint8_t(std::size(syms)), syms);
    std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(m_connection, cookie));
    return !error;
}

bool X11KeystrokeSender::postControlChord(std::uint32_t keysym, std::uint16_t fallbackKeyCode, Chord chord)
{
    if (!connect())
        return false;
    const auto key = keycodeFor(keysym, fallbackKeyCode);
    if (!key)
        return false;
    auto fake = [this](std::uint8_t type, std::uint8_t keycode) {
        xcb_test_fake_input(m_connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    std::vector<std::uint8_t> modifiers;
    if (chord != Chord::primarySelection)
        modifiers.push_back(leftControlKeycode);
    if (chord != Chord::standard)
        modifiers.push_back(leftShiftKeycode);
    std::vector<std::pair<std::uint8_t, bool>> sequence;
    for (const std::uint8_t m : modifiers)
        sequence.push_back({ m, true });
    sequence.push_back({ *key, true });
    sequence.push_back({ *key, false });
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        sequence.push_back({ *m, false });
    // The program's key listeners must not take these for the user's.
    X11SyntheticKeys::announce(sequence);
    for (const auto& [keycode, press] : sequence)
        fake(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode);
    return xcb_flush(m_connection) > 0;
}

bool X11KeystrokeSender::postPaste(Chord chord)
{
    if (chord == Chord::primarySelection)
        return postControlChord(keysymInsert, helpKey, chord);
    return postControlChord(keysymV, ansiV, chord);
}

void X11KeystrokeSender::postCopy(Chord chord)
{
    // Such a terminal has put its selection on the primary selection already.
    if (chord == Chord::primarySelection)
        return;
    postControlChord(keysymC, ansiC, chord);
}

} // namespace quorvik

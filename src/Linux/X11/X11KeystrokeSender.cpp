#include "Linux/X11/X11KeystrokeSender.h"

#include "Linux/X11/X11KeyTable.h"
#include "Linux/X11/X11SyntheticKeys.h"
#include "Linux/X11/XcbHandles.h"

#include <xcb/xtest.h>
// xkb.h names a struct member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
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
    m_keymap.reset();
    return true;
}

bool X11KeystrokeSender::available()
{
    return connect();
}

std::unique_ptr<xkb_state, XkbDeleter> X11KeystrokeSender::currentKeyboardState()
{
    if (m_keyboardDevice < 0) {
        if (!xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            return nullptr;
        m_keyboardDevice = xkb_x11_get_core_keyboard_device_id(m_connection);
        if (m_keyboardDevice < 0)
            return nullptr;
        // Told of every change of the keymap from now on; the core MappingNotify comes
        // unasked.
        const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const std::uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
            | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
            | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events_details_t details {};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        xcb_xkb_select_events_aux(
            m_connection, xcb_xkb_device_spec_t(m_keyboardDevice), events, 0, 0, parts, parts, &details);
        m_keymap.reset();
    }
    if (!m_xkbContext)
        m_xkbContext.reset(xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES));
    if (!m_xkbContext)
        return nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_keymap)
            m_keymap.reset(xkb_x11_keymap_new_from_device(
                m_xkbContext.get(), m_connection, m_keyboardDevice, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!m_keymap)
            return nullptr;
        // The state's reply comes after every event the server sent before it, so a
        // change of the keymap made before now is in the queue by then. This connection
        // hears nothing but such changes (and the errors of requests that have none):
        // any event means the keymap is compiled again.
        std::unique_ptr<xkb_state, XkbDeleter> state(
            xkb_x11_state_new_from_device(m_keymap.get(), m_connection, m_keyboardDevice));
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            changed = true;
            std::free(event);
        }
        if (!changed)
            return state;
        m_keymap.reset();
    }
    return nullptr;
}

std::optional<std::uint8_t> X11KeystrokeSender::keycodeFor(std::uint32_t keysym, std::uint16_t fallbackKeyCode)
{
    // The key that types the letter in the layout now in use, so that Ctrl+V is Ctrl+V
    // on Dvorak too; the group is read afresh each time, as the user may have switched.
    if (std::unique_ptr<xkb_state, XkbDeleter> state = currentKeyboardState()) {
        xkb_keymap* keymap = xkb_state_get_keymap(state.get());
        const xkb_keycode_t first = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8);
        const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
        for (xkb_keycode_t key = first; key <= last; ++key) {
            const xkb_layout_index_t group = xkb_state_key_get_layout(state.get(), key);
            if (group == XKB_LAYOUT_INVALID)
                continue;
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, key, group, 0, &syms) == 1 && syms[0] == keysym)
                return std::uint8_t(key);
        }
        // No key types it in this layout (Cyrillic alone, say), and applications
        // then find no shortcut in Ctrl with the physical key: a key that has no
        // symbol at all is given the letter, and stays so for the next keystroke.
        for (xkb_keycode_t key = last; key >= first; --key) {
            if (xkb_keymap_num_layouts_for_key(keymap, key) != 0)
                continue;
            if (bindSpareKey(std::uint8_t(key), keysym))
                return std::uint8_t(key);
            break;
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

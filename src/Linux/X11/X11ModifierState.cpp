/*
 * Tells from the server's live state whether a modifier is held, keeping only the connection and
 * its root window between calls. The pointer's modifier mask settles most cases; the key bitmap is
 * fetched only when Control is the one counted modifier set. A broken connection is replaced on
 * the next call.
 */
#include "Linux/X11/X11ModifierState.h"

#include "Linux/X11/X11KeyTable.h"
#include "Linux/X11/XcbHandles.h"

#include <cstdlib>
#include <memory>

namespace quorvik {

namespace {
using X11KeyTable::leftControlKeycode;

bool keyDown(const xcb_query_keymap_reply_t& keymap, std::uint8_t keycode)
{
    // One bit per keycode, lowest first: keycode 37 is bit 5 of byte 4.
    return (keymap.keys[keycode / 8] >> (keycode % 8)) & 1;
}
} // namespace

X11ModifierState::X11ModifierState(QByteArray displayName)
    : m_displayName(std::move(displayName))
{
}

X11ModifierState::~X11ModifierState()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11ModifierState::connect()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), nullptr);
    if (xcb_connection_has_error(m_connection)) {
        // xcb_connect returns an object even on failure, and it must be freed; null lets the next
        // call retry.
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    return true;
}

bool X11ModifierState::modifiersHeld()
{
    if (!connect())
        return false;
    std::unique_ptr<xcb_query_pointer_reply_t, FreeDeleter> pointer(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!pointer)
        return false;
    const std::uint16_t mask = pointer->mask;
    if (mask & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4))
        return true;
    if (!(mask & XCB_MOD_MASK_CONTROL))
        return false;
    // Both Control keys set one modifier bit; the right one stands in for fn, which
    // does not count.
    std::unique_ptr<xcb_query_keymap_reply_t, FreeDeleter> keymap(
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    // Control is known to be set here, so without the bitmap it counts as held.
    if (!keymap)
        return true;
    return keyDown(*keymap, leftControlKeycode) || !keyDown(*keymap, X11KeyTable::fnStandInKeycode);
}

} // namespace quorvik

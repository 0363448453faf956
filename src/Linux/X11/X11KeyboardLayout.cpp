/*
 * Names a key by the character it types in the active layout group. The display connection is kept
 * between calls and reopened when it has broken, while the keymap and keyboard state are fetched
 * anew for each lookup. A lookup holds the mutex from start to end, since it may replace the
 * shared connection and device id. No value means the display or its keymap could not be read; an
 * empty string means the key was looked up but has no printable name.
 */
#include "Linux/X11/X11KeyboardLayout.h"

#include "Linux/X11/X11KeyTable.h"
#include "Linux/X11/XcbHandles.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace quorvik {

namespace {
} // namespace

X11KeyboardLayout::X11KeyboardLayout(QByteArray displayName)
    : m_displayName(std::move(displayName))
{
}

// Takes no lock, so no lookup may still be running.
X11KeyboardLayout::~X11KeyboardLayout()
{
    disconnect();
}

// Can be called repeatedly. The device id belongs to the connection and is forgotten with it.
void X11KeyboardLayout::disconnect() const
{
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_deviceId = -1;
}

// The caller must hold m_mutex. On true, both the connection and the device id are usable; on
// false, both are reset.
bool X11KeyboardLayout::ensureConnection() const
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    disconnect();
    m_connection = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), nullptr);
    // xcb_connect returns an object even when it fails, so the error is tested first and
    // disconnect() still has to release it. The XKB setup must come before the device id is asked
    // for.
    if (xcb_connection_has_error(m_connection)
        || !xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        disconnect();
        return false;
    }
    m_deviceId = xkb_x11_get_core_keyboard_device_id(m_connection);
    if (m_deviceId < 0) {
        disconnect();
        return false;
    }
    return true;
}

namespace {

// The range holds the navigation symbols as well as the digits and operators.
bool isKeypadKeysym(xkb_keysym_t sym)
{
    return sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal;
}

// The level a key shows while Num Lock is on (and nothing else is held).
std::optional<xkb_level_index_t> numLockLevel(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t group)
{
    const xkb_mod_index_t numLock = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_NUM);
    if (numLock == XKB_MOD_INVALID)
        return std::nullopt;
    std::unique_ptr<xkb_state, XkbDeleter> state(xkb_state_new(keymap));
    if (!state)
        return std::nullopt;
    // Num Lock goes in as a locked modifier on a fresh state, so whatever the user is holding has
    // no influence. A modifier index of 4 would give the mask 1 << 4 = 16.
    xkb_state_update_mask(state.get(), 0, 0, xkb_mod_mask_t(1) << numLock, 0, 0, group);
    const xkb_level_index_t level = xkb_state_key_get_level(state.get(), key, group);
    if (level == XKB_LEVEL_INVALID)
        return std::nullopt;
    return level;
}

} // namespace

std::optional<QString> X11KeyboardLayout::characterForKey(std::uint16_t keyCode) const
{
    std::lock_guard lock(m_mutex);
    if (!ensureConnection())
        return std::nullopt;

    std::unique_ptr<xkb_context, XkbDeleter> context(xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES));
    if (!context)
        return std::nullopt;
    std::unique_ptr<xkb_keymap, XkbDeleter> keymap(
        xkb_x11_keymap_new_from_device(context.get(), m_connection, m_deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return std::nullopt;

    // Checked after the connection and keymap, so an unreadable display gives no value even for a
    // code without a key.
    const auto x = X11KeyTable::xKeycode(keyCode);
    if (!x)
        return QString();
    std::unique_ptr<xkb_state, XkbDeleter> state(xkb_x11_state_new_from_device(keymap.get(), m_connection, m_deviceId));
    // Without a keyboard state the first layout group is used.
    const xkb_layout_index_t group = state ? xkb_state_key_get_layout(state.get(), *x) : 0;
    if (group == XKB_LAYOUT_INVALID)
        return QString();

    // The symbols belong to the keymap and are valid only while it lives.
    const xkb_keysym_t* syms = nullptr;
    int n = xkb_keymap_key_get_syms_by_level(keymap.get(), *x, group, 0, &syms);
    if (n < 1)
        return QString();
    // A keypad key's first level is its navigation key (KP_End for 1): it is named by
    // what it types with Num Lock on.
    if (isKeypadKeysym(syms[0])) {
        // Program code 83 is X keycode 87: with the usual keypad symbols, KP_End is replaced by
        // KP_1 and the name is "1". If no such level is found, the navigation symbol stays.
        if (const auto level = numLockLevel(keymap.get(), *x, group)) {
            const xkb_keysym_t* numeric = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap.get(), *x, group, *level, &numeric) > 0) {
                syms = numeric;
                n = 1;
            }
        }
    }
    char buffer[16] = {};
    // The returned size counts the terminating zero, so "v" gives 2. Zero means no character, and
    // a negative value means the buffer was too small.
    if (xkb_keysym_to_utf8(syms[0], buffer, sizeof buffer) <= 1)
        return QString();
    const QString text = QString::fromUtf8(buffer);
    // Keys such as keypad Enter "type" a control character; that is no name.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return QString();
    }
    return text;
}

} // namespace quorvik

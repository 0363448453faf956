#include "Platform/Linux/X11KeyboardLayout.h"

#include "Platform/Linux/X11KeyTable.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace quorvik {

namespace {
struct XkbDeleter {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
};
} // namespace

X11KeyboardLayout::X11KeyboardLayout(QByteArray displayName)
    : m_displayName(std::move(displayName))
{
}

X11KeyboardLayout::~X11KeyboardLayout()
{
    disconnect();
}

void X11KeyboardLayout::disconnect() const
{
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_deviceId = -1;
}

bool X11KeyboardLayout::ensureConnection() const
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    disconnect();
    m_connection = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), nullptr);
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

    const auto x = X11KeyTable::xKeycode(keyCode);
    if (!x)
        return QString();
    std::unique_ptr<xkb_state, XkbDeleter> state(xkb_x11_state_new_from_device(keymap.get(), m_connection, m_deviceId));
    const xkb_layout_index_t group = state ? xkb_state_key_get_layout(state.get(), *x) : 0;
    if (group == XKB_LAYOUT_INVALID)
        return QString();

    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap.get(), *x, group, 0, &syms);
    if (n < 1)
        return QString();
    char buffer[16] = {};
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

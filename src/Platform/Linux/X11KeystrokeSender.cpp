#include "Platform/Linux/X11KeystrokeSender.h"

#include "Platform/Linux/X11KeyTable.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace quorvik {

namespace {
constexpr std::uint8_t leftControlKeycode = 37;
constexpr std::uint32_t keysymV = 0x76, keysymC = 0x63;
constexpr std::uint16_t ansiV = 9, ansiC = 8;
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
    return true;
}

bool X11KeystrokeSender::available()
{
    return connect();
}

std::optional<std::uint8_t> X11KeystrokeSender::keycodeFor(std::uint32_t keysym, std::uint16_t fallbackKeyCode)
{
    // The key that types the letter now, so that Ctrl+V is Ctrl+V on Dvorak too.
    if (xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection)) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        std::optional<std::uint8_t> found;
        if (codes && codes[0] != XCB_NO_SYMBOL)
            found = codes[0];
        std::free(codes);
        xcb_key_symbols_free(symbols);
        if (found)
            return found;
    }
    return X11KeyTable::xKeycode(fallbackKeyCode);
}

bool X11KeystrokeSender::postControlChord(std::uint32_t keysym, std::uint16_t fallbackKeyCode)
{
    if (!connect())
        return false;
    const auto key = keycodeFor(keysym, fallbackKeyCode);
    if (!key)
        return false;
    auto fake = [this](std::uint8_t type, std::uint8_t keycode) {
        xcb_test_fake_input(m_connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    fake(XCB_KEY_PRESS, leftControlKeycode);
    fake(XCB_KEY_PRESS, *key);
    fake(XCB_KEY_RELEASE, *key);
    fake(XCB_KEY_RELEASE, leftControlKeycode);
    return xcb_flush(m_connection) > 0;
}

bool X11KeystrokeSender::postPaste()
{
    return postControlChord(keysymV, ansiV);
}

void X11KeystrokeSender::postCopy()
{
    postControlChord(keysymC, ansiC);
}

} // namespace quorvik

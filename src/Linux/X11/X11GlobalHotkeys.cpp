/*
 * Turns key combinations into passive grabs on the root window, and the key events these bring
 * into handler calls with the caller's id. registerHotkey translates and vets a combination and
 * grabs it only if no earlier registration holds it; unregisterHotkey lifts the grab with the last
 * one. nativeEventFilter gives a press to the oldest registration of its combination and notes the
 * id in m_held, so that the release reaches the same id. The connection belongs to Qt: it is not
 * closed here, and changes to the grabs are flushed explicitly.
 */
#include "Linux/X11/X11GlobalHotkeys.h"

#include "Linux/X11/X11KeyTable.h"
#include "Linux/X11/XcbHandles.h"

#include <QCoreApplication>
#include <QGuiApplication>

// xkb.h names a struct member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quorvik {

namespace {
using X11KeyTable::lockMask;
using X11KeyTable::numLockMask;
// The grabs below combine these masks with X's own modifier bits, so the key table has to agree
// with X on both; Num Lock is taken to be Mod2.
static_assert(lockMask == XCB_MOD_MASK_LOCK && numLockMask == XCB_MOD_MASK_2);
// Caps Lock and Num Lock change nothing about a shortcut.
constexpr std::uint16_t lockVariants[] = { 0, lockMask, numLockMask, lockMask | numLockMask };
// The modifiers a combination is made of.
constexpr std::uint16_t comboModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// The program's own copy and paste keystrokes, the terminals' forms too: a grab of one
// of them would take the program's synthetic keystroke for the user's press, so the
// paste would never reach the field and the binding's action would run instead.
bool isOwnKeystroke(std::uint8_t keycode, std::uint16_t mask)
{
    constexpr std::uint16_t ansiV = 9, ansiC = 8;
    if (keycode != X11KeyTable::xKeycode(ansiV) && keycode != X11KeyTable::xKeycode(ansiC))
        return false;
    // Compared exactly, so Ctrl+V and Ctrl+Shift+V are kept back while Ctrl+Alt+V stays free for a
    // hotkey.
    return mask == XCB_MOD_MASK_CONTROL || mask == (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
}

} // namespace

X11GlobalHotkeys::X11GlobalHotkeys()
{
    // Without a GUI application, or on a platform other than xcb, m_connection stays null, and
    // registerHotkey reports `unavailable`.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>())
            m_connection = x11->connection();
    }
    if (!m_connection)
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;

    // Held keys repeat as presses alone, not as release-and-press pairs.
    std::unique_ptr<xcb_xkb_use_extension_reply_t, FreeDeleter> xkb(
        xcb_xkb_use_extension_reply(m_connection, xcb_xkb_use_extension(m_connection, 1, 0), nullptr));
    if (xkb && xkb->supported) {
        const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        // The flag is passed both as the bit to change and as its new value. The reply is fetched
        // only to be freed; if the extension is missing, m_held still drops repeated presses.
        std::free(xcb_xkb_per_client_flags_reply(m_connection,
            xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalHotkeys::~X11GlobalHotkeys()
{
    if (!m_connection)
        return;
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    // Several registrations can share one grab, so the combinations are reduced to distinct ones
    // before ungrabbing.
    std::vector<Combination> held;
    for (const Registration& r : m_registrations)
        held.push_back(r.combination);
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    for (const Combination& c : held)
        ungrab(c);
    xcb_flush(m_connection);
}

bool X11GlobalHotkeys::overlapsReserved(const Combination& c) const
{
    if (isOwnKeystroke(c.keycode, c.mask))
        return true;
    for (const KeyEventTap::Grab& g : m_reserved) {
        // A reserved key without an X keycode compares unequal to each combination and so reserves
        // nothing.
        if (X11KeyTable::xKeycode(g.keyCode) != c.keycode)
            continue;
        const std::uint16_t base = X11KeyTable::xModifierMask(g.modifiers);
        switch (g.match) {
        case KeyEventTap::Grab::Match::anyModifiers:
            return true;
        case KeyEventTap::Grab::Match::exactly:
            if (c.mask == base)
                return true;
            break;
        case KeyEventTap::Grab::Match::atLeast:
            // With Ctrl (4) reserved, Ctrl+Shift (5) overlaps, as 5 & 4 is 4; Shift alone (1) does
            // not.
            if ((c.mask & base) == base)
                return true;
            break;
        }
    }
    return false;
}

bool X11GlobalHotkeys::grab(const Combination& c, int* errorCode)
{
    xcb_void_cookie_t cookies[std::size(lockVariants)];
    // X matches a grab's modifiers exactly, hence one grab for each lock state. They are all sent
    // before the first check, which saves a round trip for each. The 0 (owner_events) has the
    // events reported on the root window, which nativeEventFilter relies on to recognise them.
    for (std::size_t i = 0; i < std::size(lockVariants); ++i)
        cookies[i] = xcb_grab_key_checked(m_connection, 0, m_root, std::uint16_t(c.mask | lockVariants[i]), c.keycode,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool placed[std::size(lockVariants)] = {};
    bool all = true;
    for (std::size_t i = 0; i < std::size(lockVariants); ++i) {
        std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(m_connection, cookies[i]));
        placed[i] = !error;
        if (error) {
            all = false;
            *errorCode = error->error_code;
        }
    }
    // All or nothing: if only the Caps Lock variant is refused, the other three are released,
    // rather than leaving a hotkey that fails whenever Caps Lock is on.
    if (!all) {
        // What another client holds stays theirs; only ours goes.
        for (std::size_t i = 0; i < std::size(lockVariants); ++i) {
            if (placed[i])
                xcb_ungrab_key(m_connection, c.keycode, m_root, std::uint16_t(c.mask | lockVariants[i]));
        }
        xcb_flush(m_connection);
    }
    return all;
}

void X11GlobalHotkeys::ungrab(const Combination& c)
{
    // Only queues the requests; the callers flush, once for all their combinations.
    for (std::uint16_t v : lockVariants)
        xcb_ungrab_key(m_connection, c.keycode, m_root, std::uint16_t(c.mask | v));
}

tl::expected<GlobalHotkeys::Ref, GlobalHotkeyError> X11GlobalHotkeys::registerHotkey(
    std::uint32_t id, std::uint16_t keyCode, std::uint32_t modifiers)
{
    using Kind = GlobalHotkeyError::Kind;
    if (!m_connection || xcb_connection_has_error(m_connection))
        return tl::make_unexpected(GlobalHotkeyError { Kind::unavailable, -1 });
    const auto keycode = X11KeyTable::xKeycode(keyCode);
    // The fn stand-in is the listeners' key, never a hotkey of its own.
    if (!keycode || *keycode == X11KeyTable::fnStandInKeycode)
        return tl::make_unexpected(GlobalHotkeyError { Kind::unsupportedKey, XCB_VALUE });
    const Combination combination { *keycode, X11KeyTable::xModifierMask(modifiers) };
    if (overlapsReserved(combination))
        return tl::make_unexpected(GlobalHotkeyError { Kind::reserved, XCB_ACCESS });

    const bool alreadyHeld = std::any_of(m_registrations.begin(), m_registrations.end(),
        [&](const Registration& r) { return r.combination == combination; });
    // A second registration of a combination shares the grab already there. A refused grab returns
    // before anything is stored, so each stored registration has its grab in place.
    if (!alreadyHeld) {
        int errorCode = 0;
        if (!grab(combination, &errorCode))
            return tl::make_unexpected(GlobalHotkeyError { Kind::refused, errorCode });
    }
    const Ref ref = m_nextRef++;
    m_registrations.push_back({ ref, id, combination });
    return ref;
}

void X11GlobalHotkeys::unregisterHotkey(Ref ref)
{
    const auto it = std::find_if(
        m_registrations.begin(), m_registrations.end(), [&](const Registration& r) { return r.ref == ref; });
    if (it == m_registrations.end())
        return;
    // Copied, since the erase invalidates the iterator.
    const Combination combination = it->combination;
    m_registrations.erase(it);
    // Any registration left still needs the grab. If the oldest of two goes, the next press goes
    // to the other.
    if (!oldestFor(combination) && m_connection) {
        ungrab(combination);
        xcb_flush(m_connection);
    }
}

const X11GlobalHotkeys::Registration* X11GlobalHotkeys::oldestFor(const Combination& c) const
{
    // Registrations are appended, so the first match is the oldest.
    for (const Registration& r : m_registrations) {
        if (r.combination == c)
            return &r;
    }
    return nullptr;
}

bool X11GlobalHotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Key events for the root window come only from our grabs (the program's windows
    // get their own events as their own).
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->event != m_root)
        return false;

    std::uint32_t id = 0;
    bool pressed = type == XCB_KEY_PRESS;
    if (pressed) {
        if (m_held.count(key->detail))
            return true; // a repeat of the held key
        // The mask strips the lock and mouse button bits from the state: Ctrl with Num Lock on is
        // 4 + 16 = 20, and leaves 4, the form in which combinations are stored.
        const Registration* r = oldestFor({ key->detail, std::uint16_t(key->state & comboModifierBits) });
        if (!r)
            return false;
        id = r->id;
        // The id is kept rather than the registration, so the release is still reported if the
        // hotkey is unregistered while the key is down.
        m_held[key->detail] = id;
    } else {
        // The modifiers may be let go first: the release belongs to the press.
        const auto held = m_held.find(key->detail);
        // A release whose press was not taken here is left to Qt.
        if (held == m_held.end())
            return false;
        id = held->second;
        m_held.erase(held);
    }
    // Called last, with a copied id and m_held already updated, so the handler may itself register
    // or unregister hotkeys.
    if (m_handler)
        m_handler(id, pressed);
    return true;
}

} // namespace quorvik

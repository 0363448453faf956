#include "Linux/X11/X11KeyEventTap.h"

#include "Linux/X11/X11KeyTable.h"
#include "Linux/X11/XcbHandles.h"

#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
// xkb.h names a struct member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace quorvik {

namespace {
using X11KeyTable::lockMask;
using X11KeyTable::numLockMask;
// Caps Lock and Num Lock change nothing about a shortcut.
constexpr std::uint16_t ignorableVariants[] = { 0, lockMask, numLockMask, lockMask | numLockMask };
constexpr std::uint16_t chordModifierBits[]
    = { XCB_MOD_MASK_SHIFT, XCB_MOD_MASK_CONTROL, XCB_MOD_MASK_1, XCB_MOD_MASK_4 };

} // namespace

X11KeyEventTap::X11KeyEventTap(
    QByteArray displayName, std::chrono::milliseconds grabRetryDelay, std::chrono::milliseconds reconnectDelay)
    : m_displayName(std::move(displayName))
    , m_grabRetryDelay(grabRetryDelay)
    , m_reconnectDelay(reconnectDelay)
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

X11KeyEventTap::~X11KeyEventTap()
{
    stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void X11KeyEventTap::start(const QString& threadName, QList<Grab> grabs, Handler handler, StatusHandler statusHandler)
{
    stop();
    {
        std::lock_guard lock(m_commandMutex);
        m_stopRequested = false;
        m_dropRequested = false;
        m_pendingGrabs.reset();
    }
    readWake();
    m_grabs = std::move(grabs);
    m_handler = std::move(handler);
    m_statusHandler = std::move(statusHandler);
    m_status = Status::installing;
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(threadName);
    m_thread->start();
}

void X11KeyEventTap::setGrabs(QList<Grab> grabs)
{
    if (!m_thread) {
        m_grabs = std::move(grabs);
        return;
    }
    {
        std::lock_guard lock(m_commandMutex);
        m_pendingGrabs = std::move(grabs);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
}

void X11KeyEventTap::dropConnection()
{
    {
        std::lock_guard lock(m_commandMutex);
        m_dropRequested = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
}

void X11KeyEventTap::stop()
{
    if (m_thread) {
        {
            std::lock_guard lock(m_commandMutex);
            m_stopRequested = true;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_status = Status::stopped;
    m_suppressing = false;
}

void X11KeyEventTap::setStatus(Status status)
{
    m_status = status;
    if (m_statusHandler)
        m_statusHandler(status);
}

void X11KeyEventTap::readWake()
{
    std::uint64_t value = 0;
    [[maybe_unused]] auto n = ::read(m_wakeFd, &value, sizeof value);
}

// Sleeps until woken or the timeout passes; true when a stop was asked for.
bool X11KeyEventTap::waitForWake(std::chrono::milliseconds timeout)
{
    pollfd fd { m_wakeFd, POLLIN, 0 };
    ::poll(&fd, 1, int(timeout.count()));
    readWake();
    std::lock_guard lock(m_commandMutex);
    return m_stopRequested;
}

bool X11KeyEventTap::connectDisplay()
{
    m_connection = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), nullptr);
    if (xcb_connection_has_error(m_connection)) {
        disconnectDisplay();
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    m_root = xcb_setup_roots_iterator(setup).data->root;

    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (!xi || !xi->present) {
        disconnectDisplay();
        return false;
    }
    m_xiOpcode = xi->major_opcode;
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
    if (!version || version->major_version < 2) {
        disconnectDisplay();
        return false;
    }

    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection { { XCB_INPUT_DEVICE_ALL_MASTER, 1 },
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE };
    if (XcbReply<xcb_generic_error_t> error { xcb_request_check(
            m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &selection.head)) }) {
        disconnectDisplay();
        return false;
    }

    // Held keys repeat as presses alone, not as release-and-press pairs.
    XcbReply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(m_connection, xcb_xkb_use_extension(m_connection, 1, 0), nullptr));
    if (xkb && xkb->supported) {
        const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        std::free(xcb_xkb_per_client_flags_reply(m_connection,
            xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    }

    // Keys already held count as held, so their release is seen as one.
    m_pressed.reset();
    XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    if (keymap) {
        for (int i = 0; i < 256; ++i)
            m_pressed[i] = (keymap->keys[i / 8] >> (i % 8)) & 1;
    }
    m_pending = {};
    m_grabbingKey.reset();
    return true;
}

void X11KeyEventTap::disconnectDisplay()
{
    if (m_connection)
        xcb_disconnect(m_connection); // the server drops our grabs with us
    m_connection = nullptr;
    m_xgrabs.clear();
}

bool X11KeyEventTap::tryGrabs(bool keepPartial)
{
    struct Pending {
        XGrab grab;
        xcb_void_cookie_t cookie;
    };
    std::vector<Pending> pending;
    bool allPlaced = true;
    auto add = [&](std::uint8_t keycode, std::uint16_t mask) {
        pending.push_back({ { keycode, mask },
            xcb_grab_key_checked(m_connection, 0, m_root, mask, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC) });
    };
    for (const Grab& g : m_grabs) {
        // A code with no X key here (Right Control, the fn stand-in) cannot be typed,
        // so there is nothing to grab: it is left out, not counted as a failed grab.
        const auto keycode = X11KeyTable::xKeycode(g.keyCode);
        if (!keycode)
            continue;
        const std::uint16_t base = X11KeyTable::xModifierMask(g.modifiers);
        switch (g.match) {
        case Grab::Match::anyModifiers:
            add(*keycode, XCB_MOD_MASK_ANY);
            break;
        case Grab::Match::exactly:
            for (std::uint16_t v : ignorableVariants)
                add(*keycode, base | v);
            break;
        case Grab::Match::atLeast: {
            std::vector<std::uint16_t> extras;
            for (std::uint16_t bit : chordModifierBits) {
                if (!(base & bit))
                    extras.push_back(bit);
            }
            for (unsigned subset = 0; subset < (1u << extras.size()); ++subset) {
                std::uint16_t mask = base;
                for (std::size_t i = 0; i < extras.size(); ++i) {
                    if (subset & (1u << i))
                        mask |= extras[i];
                }
                for (std::uint16_t v : ignorableVariants)
                    add(*keycode, mask | v);
            }
            break;
        }
        }
    }
    for (const Pending& p : pending) {
        if (XcbReply<xcb_generic_error_t> error { xcb_request_check(m_connection, p.cookie) })
            allPlaced = false; // most often another client holds the same grab
        else
            m_xgrabs.push_back(p.grab);
    }
    if (!allPlaced && !keepPartial)
        releaseGrabs();
    return allPlaced;
}

bool X11KeyEventTap::installGrabs()
{
    releaseGrabs();
    if (tryGrabs(false))
        return true;
    if (waitForWake(m_grabRetryDelay))
        return false;
    // A second try; what still fails stays ungrabbed and is only listened to.
    return tryGrabs(true);
}

void X11KeyEventTap::releaseGrabs()
{
    for (const XGrab& g : m_xgrabs)
        xcb_ungrab_key(m_connection, g.keycode, m_root, g.mask);
    m_xgrabs.clear();
    xcb_flush(m_connection);
}

void X11KeyEventTap::run()
{
    if (!connectDisplay()) {
        setStatus(Status::failed);
        return;
    }
    m_suppressing = installGrabs();
    setStatus(Status::active);

    auto delay = m_reconnectDelay;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            process(event);
            std::free(event);
        }
        xcb_flush(m_connection);

        if (xcb_connection_has_error(m_connection)) {
            disconnectDisplay();
            m_pressed.reset();
            m_suppressing = false;
            setStatus(Status::reconnecting);
            for (;;) {
                if (waitForWake(delay))
                    return;
                if (connectDisplay())
                    break;
                delay = std::min<std::chrono::milliseconds>(delay * 2, std::chrono::seconds(5));
            }
            delay = m_reconnectDelay;
            m_suppressing = installGrabs();
            setStatus(Status::active);
            continue;
        }

        bool stopNow = false, dropNow = false;
        std::optional<QList<Grab>> grabs;
        {
            std::lock_guard lock(m_commandMutex);
            stopNow = m_stopRequested;
            dropNow = m_dropRequested;
            m_dropRequested = false;
            grabs.swap(m_pendingGrabs);
        }
        if (stopNow)
            break;
        if (dropNow) {
            ::shutdown(xcb_get_file_descriptor(m_connection), SHUT_RDWR);
            continue;
        }
        if (grabs) {
            m_grabs = *grabs;
            releaseGrabs();
            m_suppressing = tryGrabs(true);
            continue;
        }

        pollfd fds[2] = { { xcb_get_file_descriptor(m_connection), POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
        ::poll(fds, 2, -1);
        if (fds[1].revents & POLLIN)
            readWake();
    }
    disconnectDisplay();
}

void X11KeyEventTap::process(xcb_generic_event_t* event)
{
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
        auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (ge->extension != m_xiOpcode)
            return;
        if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS || ge->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
            auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
            decide(std::uint8_t(raw->detail), ge->event_type == XCB_INPUT_RAW_KEY_PRESS, raw->time, false,
                raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT);
        }
        return;
    }
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        // Only our grabs send us core key events. A grabbed press that comes while no
        // grab of ours holds the keyboard has started one.
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        const bool press = type == XCB_KEY_PRESS;
        if (press && !m_grabbingKey)
            m_grabbingKey = key->detail;
        const bool endsGrab = !press && m_grabbingKey == key->detail;
        const bool consume = decide(key->detail, press, key->time, true, false);
        if (endsGrab) {
            // The release of the key that started the grab ends it, and the server
            // goes on at once: nothing waits for an answer. An answer names no event;
            // it acts on whatever grab holds the keyboard when the server reads it.
            // Sent here, it would let through a grabbed key pressed since, before we
            // had seen it, and every later answer would land on the event after its
            // own.
            m_grabbingKey.reset();
            return;
        }
        // Any other event holds the keyboard until we answer. Keeping it keeps the
        // keyboard ours, one event at a time: each later event comes to us the same
        // way and is kept or replayed in turn. A replay gives the keyboard back and
        // sends the event on as if we had never grabbed it.
        if (!consume)
            m_grabbingKey.reset();
        xcb_allow_events(m_connection, consume ? XCB_ALLOW_SYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
}

bool X11KeyEventTap::decide(std::uint8_t keycode, bool press, std::uint32_t time, bool fromGrab, bool repeatHint)
{
    // The server sends an event's raw copy before its grabbed copy, and holds back
    // everything after a grabbed event until we answer it; so the grabbed copy of an
    // event is always the very next thing after its raw copy. While our grab holds
    // the keyboard no raw copies come, and grabbed events stand alone.
    if (fromGrab && m_pending.valid && m_pending.keycode == keycode && m_pending.press == press
        && m_pending.time == time) {
        m_pending.valid = false;
        return m_pending.consume;
    }

    // The program's own paste and copy keys are no gesture: they go on to the focused
    // window untouched and leave the held keys as they were.
    if (m_synthetic.isSynthetic(keycode, press)) {
        m_pending = { !fromGrab, keycode, press, time, false };
        return false;
    }

    const bool repeat = press && (m_pressed[keycode] || repeatHint);
    m_pressed[keycode] = press;

    std::uint64_t flags = 0;
    for (int k = 0; k < 256; ++k) {
        if (m_pressed[k])
            flags |= X11KeyTable::modifierFlags(std::uint8_t(k));
    }

    Event e;
    e.flags = flags;
    e.isAutoRepeat = repeat;
    e.keyCode = X11KeyTable::keyCode(keycode).value_or(0xFFFF);
    if (X11KeyTable::modifierFlags(keycode) != 0)
        e.kind = Kind::flagsChanged;
    else
        e.kind = press ? Kind::keyDown : Kind::keyUp;

    const bool consume = m_handler ? m_handler(e) : false;
    m_pending = { !fromGrab, keycode, press, time, consume };
    return consume;
}

} // namespace quorvik

#pragma once

#include <QPoint>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace quorvik::test {

// Real pointer and key input through XTest, on a connection of its own, so the window
// manager sees it as the user's (moves, resizes, activation).
class XTestInput {
public:
    XTestInput()
        : m_c(xcb_connect(nullptr, nullptr))
        , m_symbols(xcb_key_symbols_alloc(m_c))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XTestInput()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_c);
    }
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    void move(QPoint to)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(to.x()), qint16(to.y()), 0);
        sync();
    }
    // `number` is the X button: 1 the left, 3 the right.
    void press(uint8_t number = 1) { button(XCB_BUTTON_PRESS, number); }
    void release(uint8_t number = 1) { button(XCB_BUTTON_RELEASE, number); }
    void click(QPoint at, uint8_t number = 1)
    {
        move(at);
        press(number);
        release(number);
    }
    // Press at `from`, move in steps to `to`, release there: a drag the window manager
    // carries out (a window's move or resize begun by the press). Until the manager
    // holds the pointer the moves would go to the window instead, so they wait for its
    // grab; and until it has taken the release it still holds pointer and keyboard, so
    // the drag ends once the manager has handled everything sent before.
    [[nodiscard]] bool drag(QPoint from, QPoint to, int steps = 8)
    {
        move(from);
        const xcb_window_t pressed = windowAt();
        const std::uint32_t crossing = XCB_EVENT_MASK_LEAVE_WINDOW;
        xcb_change_window_attributes(m_c, pressed, XCB_CW_EVENT_MASK, &crossing);
        press();
        const bool grabbed = waitForEvent([](const xcb_generic_event_t* e) {
            const auto* leave = reinterpret_cast<const xcb_leave_notify_event_t*>(e);
            return (e->response_type & 0x7f) == XCB_LEAVE_NOTIFY && leave->mode == XCB_NOTIFY_MODE_GRAB;
        });
        const std::uint32_t none = 0;
        xcb_change_window_attributes(m_c, pressed, XCB_CW_EVENT_MASK, &none);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps);
        release();
        return grabbed && windowManagerSync();
    }
    // Returns once the window manager has handled every event the server sent it
    // before now: it answers a frame-extents request, which comes after them.
    [[nodiscard]] bool windowManagerSync()
    {
        const xcb_window_t probe = xcb_generate_id(m_c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, probe, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = probe;
        message.type = atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
        const bool answered = waitForEvent([extents](const xcb_generic_event_t* e) {
            return (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom == extents;
        });
        xcb_destroy_window(m_c, probe);
        sync();
        return answered;
    }
    // The keys held in order, then released in reverse: {XK_Control_L, XK_b}.
    void keys(std::initializer_list<xcb_keysym_t> keysyms)
    {
        for (xcb_keysym_t keysym : keysyms)
            key(XCB_KEY_PRESS, keysym);
        for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
            key(XCB_KEY_RELEASE, *it);
    }
    // The keys pressed in order and left held, until `releaseKeys` lets them go in
    // reverse: a binding held down for a while.
    void holdKeys(std::initializer_list<xcb_keysym_t> keysyms)
    {
        for (xcb_keysym_t keysym : keysyms)
            key(XCB_KEY_PRESS, keysym);
    }
    void releaseKeys(std::initializer_list<xcb_keysym_t> keysyms)
    {
        for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
            key(XCB_KEY_RELEASE, *it);
    }
    void sync() const { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

private:
    // The deepest window under the pointer.
    xcb_window_t windowAt() const
    {
        xcb_window_t at = m_root;
        for (;;) {
            auto* reply = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, at), nullptr);
            const xcb_window_t child = reply ? reply->child : XCB_NONE;
            std::free(reply);
            if (child == XCB_NONE)
                return at;
            at = child;
        }
    }
    xcb_atom_t atom(const char* name) const
    {
        auto* reply
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return value;
    }
    // Runs the event loop (the windows under test are this process's) until an event
    // of this connection matches, for at most ten seconds.
    bool waitForEvent(const std::function<bool(const xcb_generic_event_t*)>& matches)
    {
        xcb_flush(m_c);
        bool seen = false;
        return QTest::qWaitFor(
            [&] {
                while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                    seen = seen || matches(e);
                    std::free(e);
                }
                return seen;
            },
            10000);
    }

    void button(uint8_t type, uint8_t number)
    {
        xcb_test_fake_input(m_c, type, number, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    void key(uint8_t type, xcb_keysym_t keysym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        if (!codes)
            return;
        xcb_test_fake_input(m_c, type, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(codes);
        sync();
    }

    xcb_connection_t* m_c;
    xcb_key_symbols_t* m_symbols;
    xcb_window_t m_root = XCB_NONE;
};

} // namespace quorvik::test

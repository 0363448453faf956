#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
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
    // Two clicks sent in one batch: the server stamps them together, so they make a
    // double click however long this process waits for the processor between them.
    void doubleClick(QPoint at, uint8_t number = 1)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(at.x()), qint16(at.y()), 0);
        for (int click = 0; click < 2; ++click) {
            xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, number, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, number, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        sync();
    }
    // Press at `from`, move in steps to `to`, release there; waits between steps for
    // the window manager to follow.
    void drag(QPoint from, QPoint to, int steps = 8)
    {
        move(from);
        press();
        QTest::qWait(50);
        for (int i = 1; i <= steps; ++i) {
            move(from + (to - from) * i / steps);
            QTest::qWait(30);
        }
        release();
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
    // Whether no client holds the keyboard: a window manager keeps it for itself while
    // it moves or resizes a window, and keys typed meanwhile never reach the window.
    // Told by taking the keyboard for an instant.
    bool keyboardFree() const
    {
        auto* grab = xcb_grab_keyboard_reply(m_c,
            xcb_grab_keyboard(m_c, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool free = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(grab);
        if (free)
            xcb_ungrab_keyboard(m_c, XCB_CURRENT_TIME);
        sync();
        return free;
    }

private:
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

// Input `window` has taken in: `send` puts it out, and the wait lasts until the window
// has seen `count` events of `type` (its releases). XTest sends input at once, and input
// sent right behind other input can be lost on its way (the window then sees the first
// press and the second release only), or still be queued behind the test's next step.
// False when they never came.
inline bool takenIn(QWindow* window, QEvent::Type type, int count, const std::function<void()>& send)
{
    struct Seen : QObject {
        QEvent::Type type;
        int count = 0;
        explicit Seen(QEvent::Type t)
            : type(t)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == type)
                ++count;
            return false;
        }
    } seen(type);
    window->installEventFilter(&seen);
    send();
    const bool taken = QTest::qWaitFor([&] { return seen.count >= count; }, 5000);
    window->removeEventFilter(&seen);
    return taken;
}

// A click `window` has taken in before anything else goes out: waiting for the window's
// own release keeps two clicks apart, as a user's are.
inline bool clickIn(XTestInput& input, QWindow* window, QPoint at)
{
    return takenIn(window, QEvent::MouseButtonRelease, 1, [&] { input.click(at); });
}

// Keys `window` has taken in: every key's release has reached the window, so a missing
// effect is the window's, not a key lost on its way.
inline bool keysIn(XTestInput& input, QWindow* window, std::initializer_list<xcb_keysym_t> keysyms)
{
    return takenIn(window, QEvent::KeyRelease, int(keysyms.size()), [&] { input.keys(keysyms); });
}

} // namespace quorvik::test

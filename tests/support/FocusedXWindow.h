#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>

namespace quorvik::test {

// A plain X window on the given display that holds the keyboard focus and records the
// key events it gets, and the XTest keyboard that types at it, the way the user would.
class FocusedXWindow {
public:
    explicit FocusedXWindow(const QByteArray& display)
    {
        m_conn = xcb_connect(display.constData(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_window = xcb_generate_id(m_conn);
        const std::uint32_t values[] = { screen->white_pixel,
            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE
                | XCB_EVENT_MASK_STRUCTURE_NOTIFY };
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 200, 200, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_conn, m_window);
        xcb_flush(m_conn);
    }
    ~FocusedXWindow() { xcb_disconnect(m_conn); }
    FocusedXWindow(const FocusedXWindow&) = delete;
    FocusedXWindow& operator=(const FocusedXWindow&) = delete;

    // Once mapped (a window manager may take a moment), takes the focus and waits for
    // the server to say the window has it; the event loop runs meanwhile, for a key tap
    // of the test's own.
    bool focus()
    {
        if (!waitFor([this] { return m_mapped; }))
            return false;
        xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        xcb_flush(m_conn);
        return waitFor([this] { return m_focused; });
    }

    // "38+" presses X keycode 38, "38-" releases it. The keys go in one burst, faster
    // than anyone types: whoever grabs one of them meets the next ones before it has
    // answered for it. Returns once the server has taken them all.
    void type(const QString& script)
    {
        for (const QString& token : script.split(' ', Qt::SkipEmptyParts)) {
            const std::uint8_t keycode = std::uint8_t(token.chopped(1).toUInt());
            xcb_test_fake_input(m_conn, token.endsWith('+') ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }

    // The key events the window got so far, as "keycode+" and "keycode-".
    QString received()
    {
        pump();
        return m_received.join(' ');
    }

    xcb_connection_t* connection() const { return m_conn; }

private:
    // Runs the event loop until the window's events make `done` true, woken by the
    // connection's socket; false when five seconds pass first or the connection breaks.
    template <typename Done> bool waitFor(Done done)
    {
        // Events a reply brought along are already out of the socket.
        pump();
        if (done())
            return true;
        QEventLoop loop;
        QSocketNotifier readable(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read);
        QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
            pump();
            if (done() || xcb_connection_has_error(m_conn))
                loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }

    void pump()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
            note(e);
            std::free(e);
        }
    }

    void note(xcb_generic_event_t* e)
    {
        const int type = e->response_type & 0x7f;
        m_mapped |= type == XCB_MAP_NOTIFY;
        m_focused |= type == XCB_FOCUS_IN;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return;
        const auto* key = reinterpret_cast<xcb_key_press_event_t*>(e);
        m_received << QStringLiteral("%1%2").arg(key->detail).arg(type == XCB_KEY_PRESS ? '+' : '-');
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
    bool m_mapped = false;
    bool m_focused = false;
    QStringList m_received;
};

} // namespace quorvik::test

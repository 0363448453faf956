#include "Hotkeys/BareModifierListener.h"
#include "Platform/Linux/X11KeyEventTap.h"
#include "Platform/Linux/X11KeystrokeSender.h"
#include "support/PrivateXServer.h"

#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
// xkb.h names a struct member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

using namespace quorvik;

namespace {

// A display of the test's own, whose layout it may switch.
quorvik::test::PrivateXServer* server = nullptr;

// A plain X window holding the keyboard focus that records the key events it gets,
// and a keyboard that types at it, the way the user would.
class FocusedWindow {
public:
    FocusedWindow()
    {
        m_conn = xcb_connect(server->displayName().constData(), nullptr);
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
    ~FocusedWindow() { xcb_disconnect(m_conn); }

    bool focus()
    {
        bool mapped = false, focused = false;
        QDeadlineTimer deadline(5000);
        while (!focused && !deadline.hasExpired()) {
            if (mapped) {
                xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
                xcb_flush(m_conn);
            }
            xcb_generic_event_t* e = xcb_wait_for_event(m_conn);
            if (!e)
                return false;
            const int type = e->response_type & 0x7f;
            mapped |= type == XCB_MAP_NOTIFY;
            focused |= type == XCB_FOCUS_IN;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
                note(e);
            std::free(e);
        }
        return focused;
    }

    // "38+" presses X keycode 38, "38-" releases it.
    void type(const QString& script)
    {
        for (const QString& token : script.split(' ', Qt::SkipEmptyParts)) {
            xcb_test_fake_input(m_conn, token.endsWith('+') ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                std::uint8_t(token.chopped(1).toUInt()), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(m_conn);
        }
    }

    // The key events the window got so far, as "keycode+" and "keycode-".
    QString received()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
            note(e);
            std::free(e);
        }
        return m_received.join(' ');
    }

    xcb_connection_t* connection() const { return m_conn; }

private:
    void note(xcb_generic_event_t* e)
    {
        const int type = e->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return;
        const auto* key = reinterpret_cast<xcb_key_press_event_t*>(e);
        m_received << QStringLiteral("%1%2").arg(key->detail).arg(type == XCB_KEY_PRESS ? '+' : '-');
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
    QStringList m_received;
};

bool setLayout(const QString& layout, const QString& variant)
{
    return QProcess::execute(QStringLiteral("setxkbmap"),
               { QStringLiteral("-display"), QString::fromLatin1(server->displayName()), QStringLiteral("-layout"),
                   layout, QStringLiteral("-variant"), variant })
        == 0;
}

void lockGroup(xcb_connection_t* c, std::uint8_t group)
{
    std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

// X keycodes: 37 Left Control, 38 A, 54 and 55 the C and V keys of a US keyboard, 60
// the key that types "." on a US keyboard and "v" on Dvorak.
class tst_X11KeystrokeSender : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        server = new quorvik::test::PrivateXServer;
        QVERIFY(server->isRunning());
    }
    void cleanupTestCase() { delete server; }

    void pasteKeyFollowsTheLayoutInUse_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("group"); // locked, counted from 0
        QTest::addColumn<QString>("received");
        QTest::newRow("us") << "us"
                            << "" << 0 << "37+ 55+ 55- 37-";
        QTest::newRow("dvorak") << "us"
                                << "dvorak" << 0 << "37+ 60+ 60- 37-";
        QTest::newRow("dvorak as the second group") << "us,us"
                                                    << ",dvorak" << 1 << "37+ 60+ 60- 37-";
        QTest::newRow("us as the second group") << "us,us"
                                                << "dvorak," << 1 << "37+ 55+ 55- 37-";
        // No key types v: the physical V key, as applications' shortcuts have it.
        QTest::newRow("russian") << "ru"
                                 << "" << 0 << "37+ 55+ 55- 37-";
    }
    void pasteKeyFollowsTheLayoutInUse()
    {
        QFETCH(QString, layout);
        QFETCH(QString, variant);
        QFETCH(int, group);
        QVERIFY(setLayout(layout, variant));
        FocusedWindow window;
        QVERIFY(window.focus());
        lockGroup(window.connection(), std::uint8_t(group));

        X11KeystrokeSender keys(server->displayName());
        QVERIFY(keys.postPaste(KeystrokeSender::Chord::standard));
        QFETCH(QString, received);
        QTRY_COMPARE(window.received(), received);
        lockGroup(window.connection(), 0);
    }

    // A bare Control record key watches Left Control, the paste keystroke's own
    // modifier: the program's own keys neither fire it nor get swallowed by it.
    void ownKeysStartNoGesture()
    {
        QVERIFY(setLayout(QStringLiteral("us"), QString()));
        FocusedWindow window;
        QVERIFY(window.focus());
        BareModifierListener listener(std::make_unique<X11KeyEventTap>(server->displayName()));
        int presses = 0, releases = 0;
        listener.onPress = [&] { ++presses; };
        listener.onRelease = [&] { ++releases; };
        listener.start(BareModifier::control);
        QTRY_COMPARE(listener.tap().status(), KeyEventTap::Status::active);
        QVERIFY(listener.tap().suppressing());

        X11KeystrokeSender keys(server->displayName());
        QVERIFY(keys.postPaste(KeystrokeSender::Chord::standard));
        keys.postCopy(KeystrokeSender::Chord::standard);
        // The user's A comes after them: once it has arrived, so have they.
        window.type("38+ 38-");
        QTRY_COMPARE(window.received(), QStringLiteral("37+ 55+ 55- 37- 37+ 54+ 54- 37- 38+ 38-"));
        QCoreApplication::processEvents();
        QCOMPARE(presses, 0);
        QCOMPARE(releases, 0);

        // The user's own Control still is the record key, and is kept from the window.
        window.type("37+ 37- 38+ 38-");
        QTRY_COMPARE(releases, 1);
        QCOMPARE(presses, 1);
        QTRY_COMPARE(window.received(), QStringLiteral("37+ 55+ 55- 37- 37+ 54+ 54- 37- 38+ 38- 38+ 38-"));
    }

    // A terminal takes the clipboard keys with Left Shift as well. It runs last: no key
    // tap consumes its announced keys, which linger for a second.
    void terminalChordsHoldShift()
    {
        QVERIFY(setLayout(QStringLiteral("us"), QString()));
        FocusedWindow window;
        QVERIFY(window.focus());
        X11KeystrokeSender keys(server->displayName());
        QVERIFY(keys.postPaste(KeystrokeSender::Chord::terminal));
        keys.postCopy(KeystrokeSender::Chord::terminal);
        QTRY_COMPARE(window.received(), QStringLiteral("37+ 50+ 55+ 55- 50- 37- 37+ 50+ 54+ 54- 50- 37-"));
    }
};

QTEST_GUILESS_MAIN(tst_X11KeystrokeSender)
#include "tst_X11KeystrokeSender.moc"

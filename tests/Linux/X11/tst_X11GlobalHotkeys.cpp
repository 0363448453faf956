#include "Config/UserDefaults.h"
#include "Hotkeys/AskHotkeyListener.h"
#include "Hotkeys/HotkeyService.h"
#include "Linux/X11/X11GlobalHotkeys.h"
#include "support/FakeKeyEventTap.h"
#include "support/PrivateXServer.h"
#include "support/TestEntry.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
// xkb.h names a struct member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace X11GlobalHotkeysTests {

using namespace quorvik;

namespace {

// A second client of the display: types through XTest and can hold grabs of its own.
class OtherClient {
public:
    explicit OtherClient(const QByteArray& display)
    {
        m_conn = xcb_connect(display.constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_conn); }

    // "37+" presses X keycode 37, "37-" releases it. Each event has reached the server
    // when this returns.
    void type(const QString& script)
    {
        for (const QString& token : script.split(' ', Qt::SkipEmptyParts)) {
            const std::uint8_t keycode = std::uint8_t(token.chopped(1).toUInt());
            xcb_test_fake_input(m_conn, token.endsWith('+') ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            sync();
        }
    }

    bool grab(std::uint8_t keycode, std::uint16_t mask)
    {
        xcb_generic_error_t* error = xcb_request_check(
            m_conn, xcb_grab_key_checked(m_conn, 0, m_root, mask, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return !error;
    }

    // Held keys start repeating quickly, so that a hold shows its repeats at once.
    void repeatQuickly()
    {
        const std::uint8_t perKey[32] = {};
        xcb_discard_reply(m_conn, xcb_xkb_use_extension(m_conn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION).sequence);
        xcb_xkb_set_controls(m_conn, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            XCB_XKB_BOOL_CTRL_REPEAT_KEYS, XCB_XKB_BOOL_CTRL_REPEAT_KEYS, XCB_XKB_BOOL_CTRL_REPEAT_KEYS, 40, 20, 0, 0,
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, perKey);
        sync();
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr)); }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
};

// Counts the key presses the application's connection receives, repeats included,
// before the hotkeys' filter sees them.
class PressCounter : public QAbstractNativeEventFilter {
public:
    PressCounter() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~PressCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        auto* e = static_cast<xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) == XCB_KEY_PRESS)
            ++presses[reinterpret_cast<xcb_key_press_event_t*>(e)->detail];
        return false;
    }
    std::map<int, int> presses;
};

QByteArray display;

} // namespace

// X keycodes in the scripts: 37 Control_L, 64 Alt_L, 45 K, 44 J, 46 L, 66 Caps Lock,
// 77 Num Lock, 65 Space, 105 Right Control.
class tst_X11GlobalHotkeys : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        hotkeys = std::make_unique<X11GlobalHotkeys>();
        seen.clear();
        hotkeys->setHandler([this](std::uint32_t id, bool pressed) {
            seen << QStringLiteral("%1%2").arg(id).arg(pressed ? '+' : '-');
        });
    }
    void cleanup() { hotkeys.reset(); }

    void heldKeyGivesOnePressAndOneRelease_data();
    void heldKeyGivesOnePressAndOneRelease();
    void combinationHeldElsewhereIsRefused();
    void sharedCombinationStaysWhileOneRegistrationRemains();
    void listenerKeysAndUnknownKeysAreRefused();
    void ownKeystrokesAreRefused_data();
    void ownKeystrokesAreRefused();
    void refusedRecordBindingIsPublished();

private:
    std::unique_ptr<X11GlobalHotkeys> hotkeys;
    QStringList seen;
};

void tst_X11GlobalHotkeys::heldKeyGivesOnePressAndOneRelease_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after"); // once K has repeated
    QTest::newRow("released in order") << "37+ 64+ 45+"
                                       << "45- 64- 37-";
    QTest::newRow("modifiers let go first") << "37+ 64+ 45+"
                                            << "64- 37- 45-";
    QTest::newRow("with Caps Lock on") << "66+ 66- 37+ 64+ 45+"
                                       << "45- 64- 37- 66+ 66-";
    QTest::newRow("with Num Lock on") << "77+ 77- 37+ 64+ 45+"
                                      << "45- 64- 37- 77+ 77-";
}

void tst_X11GlobalHotkeys::heldKeyGivesOnePressAndOneRelease()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    OtherClient keyboard(display);
    keyboard.repeatQuickly();
    const auto ref = hotkeys->registerHotkey(1, 40, 0x1800); // Ctrl+Alt+K
    QVERIFY(ref.has_value());

    PressCounter counter;
    keyboard.type(before);
    QTRY_VERIFY2(counter.presses[45] >= 4, "the held key repeats");
    keyboard.type(after);
    QTRY_COMPARE(seen.join(' '), "1+ 1-");

    // Once unregistered, the key is no hotkey any more.
    hotkeys->unregisterHotkey(*ref);
    QVERIFY(hotkeys->registerHotkey(2, 37, 0x1800).has_value()); // Ctrl+Alt+L
    keyboard.type("37+ 64+ 45+ 45- 46+ 46- 64- 37-");
    QTRY_COMPARE(seen.join(' '), "1+ 1- 2+ 2-");
}

void tst_X11GlobalHotkeys::combinationHeldElsewhereIsRefused()
{
    OtherClient keyboard(display);
    auto other = std::make_unique<OtherClient>(display);
    QVERIFY(other->grab(44, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)); // Ctrl+Alt+J

    const auto refused = hotkeys->registerHotkey(1, 38, 0x1800);
    QVERIFY(!refused);
    QCOMPARE(refused.error().kind, GlobalHotkeyError::Kind::refused);
    QCOMPARE(refused.error().status, int(XCB_ACCESS));
    QVERIFY(hotkeys->registerHotkey(2, 40, 0x1800).has_value()); // Ctrl+Alt+K

    keyboard.type("37+ 64+ 44+ 44- 45+ 45- 64- 37-");
    QTRY_COMPARE(seen.join(' '), "2+ 2-");

    // None of the refused combination's grabs was left behind: once the other client
    // lets go, it can be registered.
    other.reset();
    QVERIFY(hotkeys->registerHotkey(1, 38, 0x1800).has_value());
    keyboard.type("37+ 64+ 44+ 44- 64- 37-");
    QTRY_COMPARE(seen.join(' '), "2+ 2- 1+ 1-");
}

// Another program holds the record combination: the hotkey service says so, for the
// tray and the shortcut editor to show, and says so no more once a binding of its own
// is in force.
void tst_X11GlobalHotkeys::refusedRecordBindingIsPublished()
{
    OtherClient other(display);
    QVERIFY(other.grab(44, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)); // Ctrl+Alt+J
    const auto defaults = UserDefaults::makeTemporary();
    HotkeyService service(*defaults, std::move(hotkeys),
        std::make_unique<AskHotkeyListener>(std::make_unique<test::FakeKeyEventTap>()),
        std::make_unique<BareModifierListener>(std::make_unique<test::FakeKeyEventTap>()));
    QSignalSpy changes(&service, &HotkeyService::recordRefusalChanged);
    service.registerHotkeys();
    QCOMPARE(changes.size(), 0);
    service.updateRecordBinding(HotkeyBinding { 38, 0x1800 }); // registered anew
    QCOMPARE(changes.size(), 1);
    QCOMPARE(service.recordRefusal(),
        std::optional(GlobalHotkeyError { GlobalHotkeyError::Kind::refused, int(XCB_ACCESS) }));

    service.updateRecordBinding(HotkeyBinding { 40, 0x1800 }); // Ctrl+Alt+K
    QCOMPARE(changes.size(), 2);
    QCOMPARE(service.recordRefusal(), std::nullopt);
    service.unregisterHotkeys();
}

void tst_X11GlobalHotkeys::sharedCombinationStaysWhileOneRegistrationRemains()
{
    OtherClient keyboard(display);
    const auto first = hotkeys->registerHotkey(10000, 40, 0x1800);
    const auto second = hotkeys->registerHotkey(10001, 40, 0x1800);
    QVERIFY(first && second);
    QVERIFY(hotkeys->registerHotkey(3, 37, 0x1800).has_value());

    keyboard.type("37+ 64+ 45+ 45- 64- 37-");
    QTRY_COMPARE(seen.join(' '), "10000+ 10000-");

    seen.clear();
    hotkeys->unregisterHotkey(*first);
    keyboard.type("37+ 64+ 45+ 45- 64- 37-");
    QTRY_COMPARE(seen.join(' '), "10001+ 10001-");

    // The last one gone, the combination is let go: only Ctrl+Alt+L still fires.
    seen.clear();
    hotkeys->unregisterHotkey(*second);
    keyboard.type("37+ 64+ 45+ 45- 46+ 46- 64- 37-");
    QTRY_COMPARE(seen.join(' '), "3+ 3-");
}

void tst_X11GlobalHotkeys::listenerKeysAndUnknownKeysAreRefused()
{
    // The Ask listener holds Space with Right Control, which sets the Control bit.
    hotkeys->setReservedKeys(AskHotkeyListener::grabsFor(AskChordSpec::fnKey(49), false));
    using K = GlobalHotkeyError::Kind;
    QCOMPARE(hotkeys->registerHotkey(1, 49, 0x1000).error().kind, K::reserved); // Ctrl+Space
    QCOMPARE(hotkeys->registerHotkey(1, 49, 0x1200).error().kind, K::reserved); // Ctrl+Shift+Space
    QCOMPARE(hotkeys->registerHotkey(1, 62, 0).error().kind, K::unsupportedKey); // Right Control
    QCOMPARE(hotkeys->registerHotkey(1, 63, 0x100).error().kind, K::unsupportedKey); // the fn stand-in
    QVERIFY(hotkeys->registerHotkey(1, 49, 0x100).has_value()); // Super+Space

    hotkeys->setReservedKeys(AskHotkeyListener::grabsFor(AskChordSpec::carbon(40, 0x1800), false));
    QCOMPARE(hotkeys->registerHotkey(2, 40, 0x1800).error().kind, K::reserved);
    QVERIFY(hotkeys->registerHotkey(2, 40, 0x1A00).has_value()); // with Shift: another chord
    QVERIFY(hotkeys->registerHotkey(3, 49, 0x1000).has_value()); // Ctrl+Space is free again
}

void tst_X11GlobalHotkeys::ownKeystrokesAreRefused_data()
{
    QTest::addColumn<std::uint16_t>("keyCode"); // the binding's own (virtual) key code
    QTest::addColumn<std::uint32_t>("modifiers");
    QTest::addColumn<bool>("reserved");
    QTest::newRow("Ctrl+V") << std::uint16_t(9) << 0x1000u << true;
    QTest::newRow("Ctrl+C") << std::uint16_t(8) << 0x1000u << true;
    QTest::newRow("Ctrl+Shift+V") << std::uint16_t(9) << 0x1200u << true;
    QTest::newRow("Ctrl+Shift+C") << std::uint16_t(8) << 0x1200u << true;
    QTest::newRow("Ctrl+Alt+V") << std::uint16_t(9) << 0x1800u << false;
    QTest::newRow("Super+V") << std::uint16_t(9) << 0x100u << false;
    QTest::newRow("Ctrl+B") << std::uint16_t(11) << 0x1000u << false;
}

// A binding on the program's own paste or copy keystroke would take that keystroke
// for the user's press: the paste never reaches the field and the binding's action
// (opening the microphone) runs instead. A binding read from the settings file comes
// through the same registration.
void tst_X11GlobalHotkeys::ownKeystrokesAreRefused()
{
    QFETCH(std::uint16_t, keyCode);
    QFETCH(std::uint32_t, modifiers);
    QFETCH(bool, reserved);
    const auto ref = hotkeys->registerHotkey(1, keyCode, modifiers);
    QCOMPARE(!ref, reserved);
    if (reserved)
        QCOMPARE(ref.error().kind, GlobalHotkeyError::Kind::reserved);
}

static int runTest(int argc, char** argv)
{
    // The application itself connects to a display of the test's own, where no other
    // test types or grabs.
    quorvik::test::PrivateXServer server;
    if (!server.serveApplication())
        return 1;
    display = server.displayName();
    QGuiApplication app(argc, argv);
    tst_X11GlobalHotkeys test;
    return QTest::qExec(&test, argc, argv);
}
QUORVIK_TEST_CUSTOM_MAIN(tst_X11GlobalHotkeys, runTest)

} // namespace X11GlobalHotkeysTests

#include "tst_X11GlobalHotkeys.moc"

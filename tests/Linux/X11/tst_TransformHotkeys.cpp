// A transform's hotkey end to end: the catalogue binds Concise through the real hotkey
// service on a private X server, and a key press typed through XTest runs the action.
#include "Assistant/TransformService.h"
#include "Config/UserDefaults.h"
#include "Hotkeys/AskHotkeyListener.h"
#include "Hotkeys/BareModifierListener.h"
#include "Hotkeys/HotkeyService.h"
#include "Linux/X11/X11GlobalHotkeys.h"
#include "support/FakeKeyEventTap.h"
#include "support/PrivateXServer.h"
#include "support/TestEntry.h"

#include <QGuiApplication>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace TransformHotkeysTests {

using namespace quorvik;

namespace {

QByteArray display;

// Types through XTest as another client of the display would.
void type(const QString& script)
{
    xcb_connection_t* conn = xcb_connect(display.constData(), nullptr);
    for (const QString& token : script.split(' ', Qt::SkipEmptyParts)) {
        const std::uint8_t keycode = std::uint8_t(token.chopped(1).toUInt());
        xcb_test_fake_input(
            conn, token.endsWith('+') ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    }
    xcb_disconnect(conn);
}

} // namespace

// X keycodes: 37 Control_L, 64 Alt_L, 45 K, 44 J.
class tst_TransformHotkeys : public QObject {
    Q_OBJECT
private slots:
    void boundConciseRunsOnce()
    {
        auto defaults = UserDefaults::makeTemporary();
        HotkeyService hotkeys(*defaults, std::make_unique<X11GlobalHotkeys>(),
            std::make_unique<AskHotkeyListener>(std::make_unique<test::FakeKeyEventTap>()),
            std::make_unique<BareModifierListener>(std::make_unique<test::FakeKeyEventTap>()));
        TransformService transforms(hotkeys, *defaults);
        const HotkeyBinding ctrlAltK { 40, HotkeyBinding::controlMask | HotkeyBinding::optionMask };
        const HotkeyBinding ctrlAltJ { 38, HotkeyBinding::controlMask | HotkeyBinding::optionMask };
        transforms.setHotkey(TransformService::conciseID(), ctrlAltK);
        const Transform other = transforms.add(QStringLiteral("other"), QString(), QString(), ctrlAltJ);

        QList<QUuid> ran;
        transforms.wireUp([&](const QUuid& id) { ran.append(id); });

        type(QStringLiteral("37+ 64+ 45+ 45- 64- 37-"));
        QTRY_COMPARE(ran, QList<QUuid> { TransformService::conciseID() });
        // A later press arrives after any stray repeat of the first would have.
        type(QStringLiteral("37+ 64+ 44+ 44- 64- 37-"));
        QTRY_COMPARE(ran.size(), 2);
        QCOMPARE(ran, (QList<QUuid> { TransformService::conciseID(), other.id }));
    }
};

static int runTest(int argc, char** argv)
{
    quorvik::test::PrivateXServer server;
    if (!server.serveApplication())
        return 1;
    display = server.displayName();
    QGuiApplication app(argc, argv);
    tst_TransformHotkeys test;
    return QTest::qExec(&test, argc, argv);
}
QUORVIK_TEST_CUSTOM_MAIN(tst_TransformHotkeys, runTest)

} // namespace TransformHotkeysTests

#include "tst_TransformHotkeys.moc"

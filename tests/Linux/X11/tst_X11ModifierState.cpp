/*
 * Checks that held modifier keys are read correctly from an X server, and that waiting for their
 * release ends on release or on timeout. Key presses are faked over one connection to a private
 * server, while the state under test is given the same display name and reads the result. The
 * server is shared by the tests, so each one lets go of its keys and undoes its locks before
 * comparing anything.
 */
#include "Hotkeys/ModifierReleaseWait.h"
#include "Linux/X11/X11ModifierState.h"
#include "support/PrivateXServer.h"
#include "support/TestEntry.h"

#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace X11ModifierStateTests {

using namespace quorvik;
using namespace std::chrono_literals;
using Kind = ModifierReleaseWait::Outcome::Kind;

namespace {

// Set by initTestCase before any test runs; Keyboard dereferences it without a check.
quorvik::test::PrivateXServer* server = nullptr;

// XTest keys: "50+" presses X keycode 50, "50-" releases it; each has reached the
// server when this returns.
class Keyboard {
public:
    Keyboard() { m_conn = xcb_connect(server->displayName().constData(), nullptr); }
    ~Keyboard() { xcb_disconnect(m_conn); }
    void type(const QString& script)
    {
        for (const QString& token : script.split(' ', Qt::SkipEmptyParts)) {
            // The last character picks press or release and the rest is the keycode: "105+"
            // presses 105. Anything not ending in "+" counts as a release.
            xcb_test_fake_input(m_conn, token.endsWith('+') ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                std::uint8_t(token.chopped(1).toUInt()), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            // xcb only queues the fake key. Waiting for the reply to a later request flushes the
            // queue and shows the server has handled the key.
            std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        }
    }

private:
    xcb_connection_t* m_conn = nullptr;
};

} // namespace

// X keycodes: 50 Shift_L, 37 Control_L, 105 Control_R (the fn stand-in), 64 Alt_L,
// 133 Super_L, 66 Caps Lock, 77 Num Lock.
class tst_X11ModifierState : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        server = new quorvik::test::PrivateXServer;
        QVERIFY(server->isRunning());
    }
    void cleanupTestCase() { delete server; }

    void heldModifiers_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<bool>("held");
        QTest::newRow("nothing") << ""
                                 << "" << false;
        QTest::newRow("Shift") << "50+"
                               << "50-" << true;
        QTest::newRow("left Control") << "37+"
                                      << "37-" << true;
        QTest::newRow("Alt") << "64+"
                             << "64-" << true;
        QTest::newRow("Super") << "133+"
                               << "133-" << true;
        QTest::newRow("Right Control alone (fn)") << "105+"
                                                  << "105-" << false;
        QTest::newRow("both Control keys") << "105+ 37+"
                                           << "37- 105-" << true;
        // One press and release leaves the lock on with no key down; the same pair again turns it
        // off.
        QTest::newRow("Caps Lock on") << "66+ 66-"
                                      << "66+ 66-" << false;
        QTest::newRow("Num Lock on") << "77+ 77-"
                                     << "77+ 77-" << false;
    }
    void heldModifiers()
    {
        QFETCH(QString, press);
        QFETCH(QString, undo);
        Keyboard keyboard;
        X11ModifierState state(server->displayName());
        keyboard.type(press);
        const bool held = state.modifiersHeld();
        // Undone before the comparison, because a failing QTEST returns at once and would leave
        // the key down for later rows.
        keyboard.type(undo);
        QTEST(held, "held");
        QVERIFY(!state.modifiersHeld());
    }

    void releaseWaitEndsWhenShiftGoesUp()
    {
        Keyboard keyboard;
        X11ModifierState state(server->displayName());
        keyboard.type("50+");
        int checks = 0;
        const auto outcome = QCoro::waitFor(ModifierReleaseWait::wait(
            5s, ModifierReleaseWait::continuousClock(),
            [&] {
                // Let go once the wait has found Shift held twice.
                if (++checks == 3)
                    keyboard.type("50-");
                // The third check releases Shift first, so it already reads false: held, held,
                // free, with two polling pauses between.
                return state.modifiersHeld();
            },
            [] { return true; }));
        // Lets Shift go even if the wait ended before its third check.
        keyboard.type("50-");
        QCOMPARE(outcome.kind, Kind::released);
        QCOMPARE(checks, 3);
        QVERIFY(outcome.elapsed >= 2 * ModifierReleaseWait::pollInterval);
    }

    void releaseWaitTimesOutWhileShiftStaysDown()
    {
        Keyboard keyboard;
        X11ModifierState state(server->displayName());
        keyboard.type("50+");
        const auto outcome = QCoro::waitFor(ModifierReleaseWait::wait(
            100ms, ModifierReleaseWait::continuousClock(), [&] { return state.modifiersHeld(); }, [] { return true; }));
        keyboard.type("50-");
        QCOMPARE(outcome.kind, Kind::timedOut);
        QVERIFY(outcome.elapsed >= 100ms);
    }

    void noDisplayHoldsNothing()
    {
        X11ModifierState state(":9999");
        QVERIFY(!state.modifiersHeld());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_X11ModifierState)

} // namespace X11ModifierStateTests

#include "tst_X11ModifierState.moc"

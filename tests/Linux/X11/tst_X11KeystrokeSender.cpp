#include "Hotkeys/BareModifierListener.h"
#include "Linux/X11/X11KeyEventTap.h"
#include "Linux/X11/X11KeystrokeSender.h"
#include "support/FocusedXWindow.h"
#include "support/PrivateXServer.h"
#include "support/TestEntry.h"

#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
// xkb.h names a struct member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace X11KeystrokeSenderTests {

using namespace quorvik;

namespace {

// A display of the test's own, whose layout it may switch.
quorvik::test::PrivateXServer* server = nullptr;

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
    }
    void pasteKeyFollowsTheLayoutInUse()
    {
        QFETCH(QString, layout);
        QFETCH(QString, variant);
        QFETCH(int, group);
        QVERIFY(setLayout(layout, variant));
        test::FocusedXWindow window(server->displayName());
        QVERIFY(window.focus());
        lockGroup(window.connection(), std::uint8_t(group));

        X11KeystrokeSender keys(server->displayName());
        QVERIFY(keys.postPaste(KeystrokeSender::Chord::standard));
        QFETCH(QString, received);
        QTRY_COMPARE(window.received(), received);
        lockGroup(window.connection(), 0);
    }

    // One sender across layout switches: the layout it found for one paste must not
    // outlive a switch, whether the keymap was replaced or only the group changed.
    void pasteKeyFollowsASwitchBetweenPastes()
    {
        QVERIFY(setLayout(QStringLiteral("us,us"), QStringLiteral(",dvorak")));
        test::FocusedXWindow window(server->displayName());
        QVERIFY(window.focus());
        X11KeystrokeSender keys(server->displayName());
        QString expected;
        auto pasteGives = [&](const char* chord) {
            expected += (expected.isEmpty() ? "" : " ") + QString::fromLatin1(chord);
            return keys.postPaste(KeystrokeSender::Chord::standard);
        };
        QVERIFY(pasteGives("37+ 55+ 55- 37-"));
        QTRY_COMPARE(window.received(), expected);
        lockGroup(window.connection(), 1);
        QVERIFY(pasteGives("37+ 60+ 60- 37-"));
        QTRY_COMPARE(window.received(), expected);
        lockGroup(window.connection(), 0);
        QVERIFY(setLayout(QStringLiteral("us"), QStringLiteral("dvorak")));
        QVERIFY(pasteGives("37+ 60+ 60- 37-"));
        QTRY_COMPARE(window.received(), expected);
        QVERIFY(setLayout(QStringLiteral("us"), QString()));
        QVERIFY(pasteGives("37+ 55+ 55- 37-"));
        QTRY_COMPARE(window.received(), expected);
    }

    // No key types v or c in a Russian layout alone, and Ctrl with the physical V key
    // is Ctrl+Cyrillic_em there, which pastes nothing: the keystroke's key types the
    // letter once it arrives.
    void layoutWithoutTheLetterGetsAKeyForIt_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::addColumn<std::uint32_t>("letter");
        QTest::newRow("paste") << true << 0x76u;
        QTest::newRow("copy") << false << 0x63u;
    }
    void layoutWithoutTheLetterGetsAKeyForIt()
    {
        QFETCH(bool, paste);
        QFETCH(std::uint32_t, letter);
        QVERIFY(setLayout(QStringLiteral("ru"), QString()));
        test::FocusedXWindow window(server->displayName());
        QVERIFY(window.focus());
        X11KeystrokeSender keys(server->displayName());
        if (paste)
            QVERIFY(keys.postPaste(KeystrokeSender::Chord::standard));
        else
            keys.postCopy(KeystrokeSender::Chord::standard);
        const QRegularExpression chord(QStringLiteral("^37\\+ (\\d+)\\+ (\\d+)- 37-$"));
        QTRY_VERIFY(chord.match(window.received()).hasMatch());
        const auto match = chord.match(window.received());
        QCOMPARE(match.captured(1), match.captured(2));
        // What the key types, in the keyboard mapping the window reads now.
        xcb_connection_t* c = window.connection();
        const auto keycode = xcb_keycode_t(match.captured(1).toUInt());
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, keycode, 1), nullptr), &std::free);
        QVERIFY(mapping && xcb_get_keyboard_mapping_keysyms_length(mapping.get()) > 0);
        QCOMPARE(std::uint32_t(xcb_get_keyboard_mapping_keysyms(mapping.get())[0]), letter);
    }

    // A bare Control record key watches Left Control, the paste keystroke's own
    // modifier: the program's own keys neither fire it nor get swallowed by it.
    void ownKeysStartNoGesture()
    {
        QVERIFY(setLayout(QStringLiteral("us"), QString()));
        test::FocusedXWindow window(server->displayName());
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
        test::FocusedXWindow window(server->displayName());
        QVERIFY(window.focus());
        X11KeystrokeSender keys(server->displayName());
        QVERIFY(keys.postPaste(KeystrokeSender::Chord::terminal));
        keys.postCopy(KeystrokeSender::Chord::terminal);
        QTRY_COMPARE(window.received(), QStringLiteral("37+ 50+ 55+ 55- 50- 37- 37+ 50+ 54+ 54- 50- 37-"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_X11KeystrokeSender)

} // namespace X11KeystrokeSenderTests

#include "tst_X11KeystrokeSender.moc"

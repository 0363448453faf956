/*
 * Switches the layout of a private X display and checks the key names and shortcut text derived
 * from it. One X11KeyboardLayout is installed as the current layout for the whole run, so the
 * lookups that name no layout go through it and must notice each switch. Tests that depend on a
 * layout set it first, which keeps them independent of their order.
 */
#include "Hotkeys/HotkeyBinding.h"
#include "Linux/X11/X11KeyboardLayout.h"
#include "support/PrivateXServer.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace X11KeyboardLayoutTests {

using namespace quorvik;

namespace {
// A display of the test's own, whose layout it may switch freely.
quorvik::test::PrivateXServer* server = nullptr;

// Blocks until setxkbmap exits, so the new layout is in place on return. A program that cannot be
// started or crashes gives a negative code and therefore false.
bool setLayout(const QString& layout)
{
    return QProcess::execute(QStringLiteral("setxkbmap"),
               { QStringLiteral("-display"), QString::fromLatin1(server->displayName()), layout })
        == 0;
}
} // namespace

class tst_X11KeyboardLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        server = new quorvik::test::PrivateXServer;
        QVERIFY(server->isRunning());
        KeyboardLayout::setCurrent(std::make_shared<X11KeyboardLayout>(server->displayName()));
    }
    void cleanupTestCase()
    {
        // Uninstalled before the server goes, so no current layout is left that refers to a
        // stopped display.
        KeyboardLayout::setCurrent(nullptr);
        delete server;
    }

    // Key codes are macOS virtual codes, which name a position: code 0 is the key right of Caps
    // Lock, named A under us and Q under fr.
    void keyNamesFollowTheLayout_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("name");

        QTest::newRow("us: A key") << "us" << 0 << "A";
        QTest::newRow("us: Q key") << "us" << 12 << "Q";
        QTest::newRow("us: Z key") << "us" << 6 << "Z";
        QTest::newRow("us: digit") << "us" << 18 << "1";
        QTest::newRow("fr: A key types q") << "fr" << 0 << "Q";
        QTest::newRow("fr: Q key types a") << "fr" << 12 << "A";
        QTest::newRow("fr: Z key types w") << "fr" << 6 << "W";
        QTest::newRow("fr: digit key types &") << "fr" << 18 << "&";
        QTest::newRow("fr: grave key keeps its name") << "fr" << 50 << "`/~";
        QTest::newRow("fr: semicolon key keeps its name") << "fr" << 41 << ";";
        // A code with no key and a key that types no character share one fallback, the number
        // itself.
        QTest::newRow("code without a key") << "us" << 52 << "Key#52";
        QTest::newRow("keypad enter types no character") << "us" << 76 << "Key#76";
        // Keypad keys by what they type with Num Lock on, not by their navigation keys.
        QTest::newRow("keypad 1") << "us" << 83 << "1";
        QTest::newRow("keypad 9") << "us" << 92 << "9";
        QTest::newRow("keypad 0") << "us" << 82 << "0";
        QTest::newRow("keypad decimal") << "us" << 65 << ".";
        QTest::newRow("keypad plus") << "us" << 69 << "+";
        QTest::newRow("fr: keypad 5") << "fr" << 87 << "5";
    }
    void keyNamesFollowTheLayout()
    {
        QFETCH(QString, layout);
        QFETCH(int, keyCode);
        // The same layout object throughout: a switch is seen at once.
        QVERIFY(setLayout(layout));
        QTEST(HotkeyBinding::keyName(std::uint16_t(keyCode)), "name");
    }

    void displayStringUsesTheLayout()
    {
        QVERIFY(setLayout(QStringLiteral("fr")));
        // The mask 0x1100 is Control (0x1000) plus Command (0x100), shown as Ctrl and Super. Code
        // 0 types q in French, hence the final Q.
        QCOMPARE((HotkeyBinding { 0, 0x1100 }.displayString()), QStringLiteral("Ctrl+Super+Q"));
    }

    void noDisplayMeansNoLayout()
    {
        const X11KeyboardLayout unreachable(":9999");
        // A letter key needs the layout and becomes a question mark without one, while Space has a
        // fixed name. The layout is passed explicitly, leaving the installed one untouched.
        QCOMPARE(HotkeyBinding::keyName(0, &unreachable), QStringLiteral("?"));
        QCOMPARE(HotkeyBinding::keyName(49, &unreachable), QStringLiteral("Space"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_X11KeyboardLayout)

} // namespace X11KeyboardLayoutTests

#include "tst_X11KeyboardLayout.moc"

#include "Hotkeys/HotkeyBinding.h"
#include "Hotkeys/KeyboardLayout.h"
#include "Views/Components/KeyCapSize.h"
#include "Views/Components/KeyboardGlyphDescriptor.h"
#include "Views/Components/KeyboardShortcutDisplay.h"

#include "support/FakeKeyboardLayout.h"
#include "support/TestEntry.h"

#include <QtTest>

#include <map>

namespace KeyboardShortcutDisplayTests {

using namespace quorvik;
using quorvik::test::FakeKeyboardLayout;

namespace {
constexpr std::uint32_t fn = HotkeyBinding::functionFlag;
constexpr std::uint32_t ctrl = HotkeyBinding::controlMask;
constexpr std::uint32_t alt = HotkeyBinding::optionMask;
constexpr std::uint32_t shift = HotkeyBinding::shiftMask;
constexpr std::uint32_t super = HotkeyBinding::commandMask;
} // namespace

class tst_KeyboardShortcutDisplay : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        KeyboardLayout::setCurrent(std::make_shared<FakeKeyboardLayout>(
            std::map<std::uint16_t, QString> { { 0, "a" }, { 12, "q" }, { 1, "ö" } }));
    }
    void cleanup() { KeyboardLayout::setCurrent(nullptr); }

    void binding_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<uint>("modifiers");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("spoken");
        const int none = HotkeyBinding::noKey;
        QTest::newRow("nothing") << none << 0u << QStringList { "—" } << "—"
                                 << "—";
        QTest::newRow("modifiers, no key") << none << (super | alt) << QStringList { "Alt", "Super" } << "Alt + Super"
                                           << "Alt plus Super";
        QTest::newRow("fn alone") << 63 << 0u << QStringList { "Right Ctrl" } << "Right Ctrl"
                                  << "Right Ctrl";
        QTest::newRow("fn and Space") << 49 << fn << QStringList { "Right Ctrl", "Space" } << "Right Ctrl + Space"
                                      << "Right Ctrl plus Space";
        QTest::newRow("Shift Super Space")
            << 49 << (super | shift) << QStringList { "Shift", "Super", "Space" } << "Shift + Super + Space"
            << "Shift plus Super plus Space";
        QTest::newRow("right Super alone") << 54 << 0u << QStringList { "Super" } << "Super"
                                           << "Super";
        QTest::newRow("caps lock bit adds nothing")
            << 49 << (0x400u | ctrl) << QStringList { "Ctrl", "Space" } << "Ctrl + Space"
            << "Ctrl plus Space";
        QTest::newRow("every modifier, in order") << 96 << (super | shift | alt | ctrl | fn)
                                                  << QStringList { "Right Ctrl", "Ctrl", "Alt", "Shift", "Super", "F5" }
                                                  << "Right Ctrl + Ctrl + Alt + Shift + Super + F5"
                                                  << "Right Ctrl plus Ctrl plus Alt plus Shift plus Super plus F5";
        QTest::newRow("F13") << 105 << ctrl << QStringList { "Ctrl", "F13" } << "Ctrl + F13"
                             << "Ctrl plus F13";
        QTest::newRow("grave") << 50 << 0u << QStringList { "`/~" } << "`/~"
                               << "`/~";
        QTest::newRow("arrow spoken by name") << 123 << ctrl << QStringList { "Ctrl", "Left" } << "Ctrl + Left"
                                              << "Ctrl plus Left Arrow";
        QTest::newRow("layout letter") << 0 << ctrl << QStringList { "Ctrl", "A" } << "Ctrl + A"
                                       << "Ctrl plus A";
        QTest::newRow("layout letter, not ASCII") << 1 << alt << QStringList { "Alt", "Ö" } << "Alt + Ö"
                                                  << "Alt plus Ö";
        QTest::newRow("layout types nothing") << 7 << ctrl << QStringList { "Ctrl", "Key#7" } << "Ctrl + Key#7"
                                              << "Ctrl plus Key#7";
    }
    void binding()
    {
        QFETCH(int, keyCode);
        QFETCH(uint, modifiers);
        QFETCH(QStringList, parts);
        QFETCH(QString, phrase);
        QFETCH(QString, spoken);
        const HotkeyBinding binding { static_cast<std::uint16_t>(keyCode), modifiers };
        QCOMPARE(KeyboardShortcutDisplay::parts(binding), parts);
        QCOMPARE(KeyboardShortcutDisplay::titlePhrase(binding), phrase);
        QCOMPARE(KeyboardShortcutDisplay::accessibilityLabel(binding), spoken);
        // The caps and the display string name the same keys.
        if (keyCode != HotkeyBinding::noKey || modifiers != 0)
            QCOMPARE(parts.join(u'+'), binding.displayString());
    }

    void withoutALayout()
    {
        KeyboardLayout::setCurrent(nullptr);
        QCOMPARE(KeyboardShortcutDisplay::parts(HotkeyBinding { 0, ctrl }), (QStringList { "Ctrl", "?" }));
        const FakeKeyboardLayout german({ { 12, "q" } });
        QCOMPARE(KeyboardShortcutDisplay::parts(HotkeyBinding { 12, alt }, &german), (QStringList { "Alt", "Q" }));
    }

    void symbolForms()
    {
        QCOMPARE(KeyboardGlyphDescriptor::forLabel(QStringLiteral("Up")),
            (KeyboardGlyphDescriptor { QStringLiteral("arrow.up"), QStringLiteral("Up Arrow") }));
        // Matched exactly; words are drawn as written.
        for (const char* text : { "up", "Space", "Right Ctrl", "Help", "F13", "`/~", "A" })
            QVERIFY2(!KeyboardGlyphDescriptor::forLabel(QString::fromUtf8(text)), text);
    }

    void capMetrics()
    {
        constexpr KeyCapMetrics sm = KeyCapMetrics::of(KeyCapSize::sm);
        QCOMPARE(sm.fontSize, 11.0);
        QCOMPARE(sm.minWidth, 22.0);
        QCOMPARE(sm.minHeight, 18.0);
        constexpr KeyCapMetrics xl = KeyCapMetrics::of(KeyCapSize::xl);
        QCOMPARE(xl.minWidth, 60.0);
        QCOMPARE(xl.minHeight, 66.0);
        QCOMPARE(KeyCapMetrics::of(KeyCapSize::lg).hPad, 16.0);
        QCOMPARE(KeyCapMetrics::of(KeyCapSize::md).radius, 5.0);
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_KeyboardShortcutDisplay)

} // namespace KeyboardShortcutDisplayTests

#include "tst_KeyboardShortcutDisplay.moc"

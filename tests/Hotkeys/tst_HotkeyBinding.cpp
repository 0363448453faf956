/*
 * Checks key bindings as plain values: which pairs of key code and modifier mask are valid, how
 * they read on screen and how they survive JSON. The mask holds Carbon modifier bits plus 0x10000
 * for fn. Letter names come from the current KeyboardLayout, a process-wide setting that init()
 * replaces before each test and cleanup() clears afterwards. The last test maps stored recording
 * modes, including older spellings, to the modes in use.
 */
#include "Config/UserDefaults.h"
#include "Hotkeys/HotkeyBinding.h"
#include "Hotkeys/KeyboardLayout.h"
#include "Hotkeys/RecordingMode.h"

#include "support/FakeKeyboardLayout.h"
#include "support/TestEntry.h"

#include <QtTest>

#include <map>

namespace HotkeyBindingTests {

using namespace quorvik;
using quorvik::test::FakeKeyboardLayout;

class tst_HotkeyBinding : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so a test may replace the
    // layout without affecting the next. The layout knows two keys, 0 and 40; a name for another
    // key has to come from elsewhere.
    void init()
    {
        KeyboardLayout::setCurrent(
            std::make_shared<FakeKeyboardLayout>(std::map<std::uint16_t, QString> { { 0, "a" }, { 40, "k" } }));
    }
    void cleanup() { KeyboardLayout::setCurrent(nullptr); }

    void validity_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<uint>("modifiers");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("bare");

        // Caps lock is refused with and without a modifier, whereas F5 and even a plain letter are
        // valid alone.
        QTest::newRow("caps lock alone") << 57 << 0u << false << false;
        QTest::newRow("caps lock with command") << 57 << 0x100u << false << false;
        QTest::newRow("no key") << 0xFFFF << 0x1100u << false << false;
        QTest::newRow("F5 alone") << 96 << 0u << true << false;
        QTest::newRow("A alone") << 0 << 0u << true << false;
        QTest::newRow("command-shift-space") << 49 << 0x300u << true << false;
        // A modifier key is valid by itself, with a mask of 0, and then counts as bare. Once a
        // modifier is added it is neither, even if that is fn's own flag on key 63.
        QTest::newRow("right command alone") << 54 << 0u << true << true;
        QTest::newRow("command key with shift") << 55 << 0x200u << false << false;
        QTest::newRow("fn alone") << 63 << 0u << true << true;
        QTest::newRow("fn key with fn flag") << 63 << 0x10000u << false << false;
        QTest::newRow("fn+space") << 49 << 0x10000u << true << false;
        // fn goes with a plain key but not with further bits: 0x10000 is accepted on Space,
        // 0x10100 and 0x10400 are not. Without fn, the stray 0x400 is tolerated on a plain key but
        // not on a modifier key.
        QTest::newRow("fn+command+space") << 49 << 0x10100u << false << false;
        QTest::newRow("fn with stray bit") << 49 << 0x10400u << false << false;
        QTest::newRow("stray bit on plain key") << 0 << 0x400u << true << false;
        QTest::newRow("modifier key with stray bit") << 54 << 0x400u << false << false;
    }
    void validity()
    {
        QFETCH(int, keyCode);
        QFETCH(uint, modifiers);
        const HotkeyBinding b { std::uint16_t(keyCode), modifiers };
        QTEST(b.isValid(), "valid");
        QTEST(b.isBareModifier(), "bare");
        // The mask splits into the fn bit and the rest: 0x10100 reports fn as used and leaves
        // 0x100 for Carbon. This is checked for invalid bindings too, so neither method may depend
        // on validity.
        QCOMPARE(b.usesFunctionModifier(), (modifiers & 0x10000) != 0);
        QCOMPARE(b.carbonModifiers(), modifiers & ~0x10000u);
    }

    void displayString_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<uint>("modifiers");
        QTest::addColumn<QString>("expected");

        // The order of the names is fixed, not taken from the bit values: 0x300 is Shift (0x200)
        // plus Super (0x100) and reads "Shift+Super".
        QTest::newRow("command-shift-space") << 49 << 0x300u << QStringLiteral("Shift+Super+Space");
        QTest::newRow("control-option-space") << 49 << 0x1800u << QStringLiteral("Ctrl+Alt+Space");
        // The fn flag is shown as "Right Ctrl", and so is the fn key itself when it is bound
        // alone.
        QTest::newRow("fn+space") << 49 << 0x10000u << QStringLiteral("Right Ctrl+Space");
        QTest::newRow("bare right command") << 54 << 0u << QStringLiteral("Super");
        QTest::newRow("bare fn") << 63 << 0u << QStringLiteral("Right Ctrl");
        // 0xFFFF stands for no key, so the text ends with the last modifier and has no trailing
        // plus.
        QTest::newRow("modifiers without a key") << 0xFFFF << 0x1100u << QStringLiteral("Ctrl+Super");
        // 0x1B00 is 0x1000 + 0x800 + 0x200 + 0x100, which gives all four names in their fixed
        // order. The letter comes from the fake layout and is upper-cased.
        QTest::newRow("all four on a letter") << 40 << 0x1B00u << QStringLiteral("Ctrl+Alt+Shift+Super+K");
        // 0x400 has no name and is left out, so 0x500 reads like 0x100.
        QTest::newRow("stray bit ignored") << 0 << 0x500u << QStringLiteral("Super+A");
        QTest::newRow("grave key keeps its name") << 50 << 0u << QString::fromUtf8("`/~");
        QTest::newRow("escape") << 53 << 0u << QStringLiteral("Esc");
        QTest::newRow("return") << 36 << 0x200u << QStringLiteral("Shift+Return");
        QTest::newRow("arrow") << 123 << 0x800u << QStringLiteral("Alt+Left");
        QTest::newRow("forward delete") << 117 << 0u << QStringLiteral("Del");
        QTest::newRow("function key") << 122 << 0x200u << QStringLiteral("Shift+F1");
        // Key 102 has neither a fixed name nor an entry in the fake layout. Showing its number
        // still tells it apart from other unnamed keys.
        QTest::newRow("layout gives nothing") << 102 << 0u << QStringLiteral("Key#102");
    }
    void displayString()
    {
        QFETCH(int, keyCode);
        QFETCH(uint, modifiers);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QTEST((HotkeyBinding { std::uint16_t(keyCode), modifiers }.displayString()), "expected");
    }

    // With no layout at all a letter key reads "?", which differs from "Key#102", the answer when
    // a layout exists but has nothing for the key.
    void keyNameWithoutLayout()
    {
        KeyboardLayout::setCurrent(nullptr);
        QCOMPARE(HotkeyBinding::keyName(0), QStringLiteral("?"));
        // fixed names never need a layout
        QCOMPARE(HotkeyBinding::keyName(49), QStringLiteral("Space"));
        QCOMPARE(HotkeyBinding::keyName(63), QStringLiteral("Right Ctrl"));
    }

    void keyNameUppercasesWithoutLocale()
    {
        // The layout is passed in, so the one set by init() plays no part. Upper-casing may
        // lengthen the text, as ß becomes SS.
        const FakeKeyboardLayout layout(
            { { 0, QString::fromUtf8("ß") }, { 1, QString::fromUtf8("i") }, { 2, QString::fromUtf8("é") } });
        QCOMPARE(HotkeyBinding::keyName(0, &layout), QString::fromUtf8("SS"));
        QCOMPARE(HotkeyBinding::keyName(1, &layout), QStringLiteral("I")); // not the Turkish dotted capital
        QCOMPARE(HotkeyBinding::keyName(2, &layout), QString::fromUtf8("É"));
    }

    void jsonRoundTrip()
    {
        const HotkeyBinding b { 49, 0x10300 };
        const QJsonObject o = b.toJsonObject();
        QCOMPARE(o.keys(), (QStringList { "keyCode", "modifiers" }));
        // 0x10300 is 66304 in decimal: the mask is written as one number with the fn bit still in
        // it.
        QCOMPARE(o.value("modifiers").toDouble(), 66304.0);
        QCOMPARE(HotkeyBinding::fromJson(b.toJson()).value(), b);
        // These are the largest values that 16 and 32 bits can hold. A detour through a signed
        // 32-bit number would lose the second one.
        const HotkeyBinding top { 65535, 4294967295u };
        QCOMPARE(HotkeyBinding::fromJson(top.toJson()).value(), top);
    }

    void jsonDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("kind");

        const int keyNotFound = int(DecodingError::Kind::keyNotFound);
        const int mismatch = int(DecodingError::Kind::typeMismatch);
        const int corrupted = int(DecodingError::Kind::dataCorrupted);
        QTest::newRow("example") << QByteArray(R"({"keyCode":49,"modifiers":768})") << true << 0;
        QTest::newRow("extra member ignored") << QByteArray(R"({"keyCode":49,"modifiers":768,"x":"y"})") << true << 0;
        QTest::newRow("missing modifiers") << QByteArray(R"({"keyCode":49})") << false << keyNotFound;
        QTest::newRow("missing keyCode") << QByteArray(R"({"modifiers":0})") << false << keyNotFound;
        // A whole number outside the field's range counts as corrupted data: 70000 exceeds 65535,
        // and 4294967296 is one more than 32 bits can hold. Text or a fraction in the same place
        // is a type mismatch.
        QTest::newRow("keyCode too large") << QByteArray(R"({"keyCode":70000,"modifiers":0})") << false << corrupted;
        QTest::newRow("negative modifiers") << QByteArray(R"({"keyCode":1,"modifiers":-1})") << false << corrupted;
        QTest::newRow("modifiers too large")
            << QByteArray(R"({"keyCode":1,"modifiers":4294967296})") << false << corrupted;
        QTest::newRow("keyCode as text") << QByteArray(R"({"keyCode":"49","modifiers":0})") << false << mismatch;
        QTest::newRow("fractional keyCode") << QByteArray(R"({"keyCode":4.5,"modifiers":0})") << false << mismatch;
        // Valid JSON of the wrong shape is a mismatch; text that isn't JSON is corrupted data.
        QTest::newRow("not an object") << QByteArray("[49,768]") << false << mismatch;
        QTest::newRow("not JSON") << QByteArray("keyCode=49") << false << corrupted;
    }
    void jsonDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const auto decoded = HotkeyBinding::fromJson(json);
        // Rows that decode share one expected binding, 49 with 768 (0x300). The kind column is
        // read for failing rows, which is why the others just carry a 0.
        QCOMPARE(decoded.has_value(), ok);
        if (ok)
            QCOMPARE(*decoded, (HotkeyBinding { 49, 768 }));
        else
            QTEST(int(decoded.error().kind), "kind");
    }

    void recordingMode_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        const int toggle = int(RecordingMode::toggle);
        const int hold = int(RecordingMode::holdOrDoubleTap);
        QTest::newRow("nothing stored") << QVariant() << toggle;
        QTest::newRow("empty") << QVariant(QString()) << toggle;
        QTest::newRow("toggle") << QVariant("toggle") << toggle;
        QTest::newRow("holdOrDoubleTap") << QVariant("holdOrDoubleTap") << hold;
        // Both older values map to the combined mode. Matching is case-sensitive, and unknown text
        // falls back to toggle, so a bad setting still yields a usable mode.
        QTest::newRow("older holdToTalk") << QVariant("holdToTalk") << hold;
        QTest::newRow("older doubleTap") << QVariant("doubleTap") << hold;
        QTest::newRow("wrong case") << QVariant("Toggle") << toggle;
        QTest::newRow("anything else") << QVariant("pushToTalk") << toggle;
    }
    void recordingMode()
    {
        QFETCH(QVariant, stored);
        auto defaults = UserDefaults::makeTemporary();
        // An invalid QVariant means that nothing was stored, so the key is left out. The last
        // comparison then expects an invalid value back.
        if (stored.isValid())
            defaults->setValue("recording.mode", stored);
        QTEST(int(RecordingModes::persisted(*defaults)), "expected");
        // the mapped value is not written back
        QCOMPARE(defaults->value("recording.mode"), stored);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_HotkeyBinding)

} // namespace HotkeyBindingTests

#include "tst_HotkeyBinding.moc"

/*
 * Checks the table that ties each standard shortcut to a hotkey binding and a key sequence, and
 * the reverse lookup from a binding to the command that owns it. The first test walks the whole
 * table for order, duplicates and parseable sequences. The second feeds key codes and modifier
 * masks to command(), including near misses that must find nothing.
 */
#include "Hotkeys/HotkeyBinding.h"
#include "Views/Window/StandardMacShortcut.h"

#include "support/TestEntry.h"

#include <QKeySequence>
#include <QSet>
#include <QTest>

namespace StandardMacShortcutTests {

using namespace quorvik;
using Case = StandardMacShortcut::Case;

namespace {
// The tests name the modifiers as on a Linux keyboard, while the binding's masks carry Mac names:
// alt is the option mask and super the command mask.
constexpr std::uint32_t ctrl = HotkeyBinding::controlMask;
constexpr std::uint32_t shift = HotkeyBinding::shiftMask;
constexpr std::uint32_t alt = HotkeyBinding::optionMask;
constexpr std::uint32_t super = HotkeyBinding::commandMask;
} // namespace

class tst_StandardMacShortcut : public QObject {
    Q_OBJECT
private slots:
    void tableIsInOrderAndCollisionFree()
    {
        const auto table = StandardMacShortcut::table();
        QCOMPARE(table.size(), std::size_t(23));
        // Duplicates collapse in a set, so a final size equal to the row count proves that no two
        // rows share a binding or a sequence.
        QSet<QString> keys;
        QSet<QString> sequences;
        for (std::size_t i = 0; i < table.size(); ++i) {
            // Each row sits at the index equal to its enum value, so a new case must go at the
            // same position in both the enum and the table.
            QCOMPARE(static_cast<std::size_t>(table[i].shortcut), i);
            keys.insert(QString::fromLatin1(table[i].binding.toJson()));
            // Going through QKeySequence normalises the text, so two spellings of one sequence
            // count as a collision.
            sequences.insert(QKeySequence(QString::fromLatin1(table[i].sequence)).toString());
            const QKeySequence sequence(QString::fromLatin1(table[i].sequence));
            // One chord only: a comma-separated sequence would count more than one, and
            // unparseable text fails here or on the key check.
            QCOMPARE(sequence.count(), 1);
            QVERIFY(sequence[0].key() != Qt::Key_unknown);
        }
        QCOMPARE(keys.size(), 23);
        QCOMPARE(sequences.size(), 23);
        QCOMPARE(StandardMacShortcut::title(Case::hideApp), QStringLiteral("Hide Quorvik"));
        QVERIFY(StandardMacShortcut::isAppCommand(Case::toggleSidebar));
        QVERIFY(!StandardMacShortcut::isAppCommand(Case::redo));
    }

    void commandOwning_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<std::optional<Case>>("expected");
        QTest::newRow("Super+H") << 4 << int(super) << std::optional(Case::hideApp);
        // Modifiers must match exactly: key code 4 is hideApp with super, hideOthers with super
        // and alt, and nothing with ctrl.
        QTest::newRow("Super+Alt+H") << 4 << int(super | alt) << std::optional(Case::hideOthers);
        QTest::newRow("Ctrl+Shift+Z") << 6 << int(ctrl | shift) << std::optional(Case::redo);
        QTest::newRow("Ctrl+F") << 3 << int(ctrl) << std::optional(Case::find);
        QTest::newRow("F11") << 103 << 0 << std::optional(Case::fullScreen);
        QTest::newRow("Ctrl+comma") << 43 << int(ctrl) << std::optional(Case::settings);
        QTest::newRow("Ctrl+Down") << 125 << int(ctrl) << std::optional(Case::nextSidebarItem);
        QTest::newRow("Super+M") << 46 << int(super) << std::optional(Case::minimize);
        QTest::newRow("Super+F is nothing") << 3 << int(super) << std::optional<Case>();
        QTest::newRow("Ctrl+H is nothing") << 4 << int(ctrl) << std::optional<Case>();
        QTest::newRow("fn+Space") << 49 << int(HotkeyBinding::functionFlag) << std::optional<Case>();
        QTest::newRow("Ctrl+Shift+Space") << 49 << int(ctrl | shift) << std::optional<Case>();
        // The same key as Ctrl+F, but the extra function bit makes it a different binding, so find
        // does not own it.
        QTest::newRow("fn bit added") << 3 << int(ctrl | HotkeyBinding::functionFlag) << std::optional<Case>();
        QTest::newRow("no key") << int(HotkeyBinding::noKey) << int(ctrl) << std::optional<Case>();
    }

    void commandOwning()
    {
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(std::optional<Case>, expected);
        // The columns are plain ints, and brace initialisation rejects narrowing, so both values
        // need explicit casts.
        const HotkeyBinding binding { static_cast<std::uint16_t>(keyCode), static_cast<std::uint32_t>(modifiers) };
        QCOMPARE(StandardMacShortcut::command(binding), expected);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_StandardMacShortcut)

} // namespace StandardMacShortcutTests

#include "tst_StandardMacShortcut.moc"

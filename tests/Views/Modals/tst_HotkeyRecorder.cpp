/*
 * Checks how the hotkey recorder turns key events into a binding, without a window or a real
 * keyboard. A test row is a short script that play() translates into calls on a fresh recorder,
 * keeping track of the modifier flags in between. The row then gives the binding written last,
 * whether the last key event was swallowed, and the two options: bare modifiers allowed, and fn
 * combinations allowed. A separate test covers the recorder before it starts and after it stops.
 */
#include "Hotkeys/KeyEventTap.h"
#include "Views/Modals/HotkeyRecorder.h"

#include "support/TestEntry.h"

#include <QStringList>
#include <QTest>

namespace HotkeyRecorderTests {

using namespace quorvik;

namespace {

// Differs from a cleared binding, so a row that expects these values proves that nothing was
// written.
constexpr HotkeyBinding before { 1, 0x100 }; // what the host showed before

struct ModifierKey {
    const char* name;
    std::uint16_t code;
    std::uint64_t flag;
};
// The left and right keys of a pair have codes of their own but share one flag. Releasing either
// clears that flag, so a script cannot hold both sides at once.
constexpr ModifierKey modifierKeys[] = {
    { "super", 55, KeyEventFlags::command },
    { "rsuper", 54, KeyEventFlags::command },
    { "shift", 56, KeyEventFlags::shift },
    { "alt", 58, KeyEventFlags::option },
    { "ralt", 61, KeyEventFlags::option },
    { "ctrl", 59, KeyEventFlags::control },
    { "fn", 63, KeyEventFlags::function },
};

// Plays a script of keyboard events into a recorder: "+super" and "-super" press and
// release a modifier (its flags-changed event), "K49" presses key 49, "^fn" and "vfn"
// are fn's notification going down and up, "caps" engages Caps Lock. Answers the
// binding written last and whether the last event was swallowed.
struct Played {
    HotkeyBinding binding;
    bool swallowed = false;
    bool recording = false;
};

Played play(const QString& script, bool bare, bool fn)
{
    // Starts from `before`, and each write replaces the one before it. Steps on the way to the
    // final binding are not seen.
    Played out { before };
    HotkeyRecorder recorder(bare, fn, [&](const HotkeyBinding& b) { out.binding = b; });
    recorder.startRecording();
    std::uint64_t held = 0;
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("caps")) {
            // Sends no event. Caps Lock shows up only as a flag in the events that follow.
            held |= KeyEventFlags::alphaShift;
        } else if (step == QLatin1String("^fn") || step == QLatin1String("vfn")) {
            // The notification is not a key event, so it leaves `swallowed` as it was, which is
            // false when a script has nothing else.
            recorder.handleFn(step.startsWith(QLatin1Char('^')));
        } else if (step.startsWith(QLatin1Char('K'))) {
            out.swallowed = recorder.keyDown(std::uint16_t(step.mid(1).toUInt()), held);
        } else {
            const QString name = step.mid(1);
            const ModifierKey* key = nullptr;
            for (const ModifierKey& k : modifierKeys)
                if (name == QLatin1String(k.name))
                    key = &k;
            // A misspelt step ends the run. Skipped quietly, it would leave the row testing
            // another script than it shows.
            if (!key)
                qFatal("unknown step %s", qPrintable(step));
            if (step.startsWith(QLatin1Char('+')))
                held |= key->flag;
            else
                held &= ~key->flag;
            // The event carries the flags as they are after the change: "+super" sends key 55 with
            // the command flag set, "-super" the same key without it.
            out.swallowed = recorder.flagsChanged(key->code, held);
        }
    }
    out.recording = recorder.isRecording();
    return out;
}

} // namespace

class tst_HotkeyRecorder : public QObject {
    Q_OBJECT

private slots:
    void capture_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("bare");
        QTest::addColumn<bool>("fn");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("swallowed");

        // The key code 0xFFFF stands for no key: with no modifiers the binding is cleared, with a
        // mask the modifiers are waiting for a key.
        QTest::newRow("Escape clears") << "+super K40 -super K53" << false << false << 0xFFFF << 0 << true;
        QTest::newRow("recording goes on after Escape") << "K53 K40" << false << false << 40 << 0 << true;
        // Escape clears only when pressed without modifiers. With Shift it is recorded like any
        // other key.
        QTest::newRow("Shift+Escape is a combination") << "+shift K53" << false << false << 53 << 0x200 << true;
        // 0x100 for Super and 0x200 for Shift make 0x300, which stays after both keys are up.
        QTest::newRow("Super+Shift released leaves the pending mask")
            << "+super +shift -super -shift" << false << false << 0xFFFF << 0x300 << true;
        QTest::newRow("a released modifier still counts")
            << "+super -super K40" << false << false << 40 << 0x100 << true;
        // The modifier is written as a key, code 61 with no mask. The next row runs the same
        // script without bare modifiers and stays at the pending mask 0x800.
        QTest::newRow("Right Alt alone, bare allowed") << "+ralt -ralt" << true << false << 61 << 0 << true;
        QTest::newRow("Right Alt alone, no bare modifiers")
            << "+ralt -ralt" << false << false << 0xFFFF << 0x800 << true;
        QTest::newRow("Caps Lock keeps a bare modifier pending")
            << "caps +super -super" << true << false << 0xFFFF << 0x100 << true;
        // The Caps Lock flag keeps Escape from clearing, but adds nothing to the written
        // modifiers.
        QTest::newRow("Caps Lock makes Escape a key") << "caps K53" << false << false << 53 << 0 << true;
        QTest::newRow("Caps Lock itself passes") << "K57" << true << true << 1 << 0x100 << false;
        QTest::newRow("fn by event, then Space") << "+fn K49" << false << true << 49 << 0x10000 << true;
        // fn is dropped once another modifier is held: the mask is 0x800 alone, not 0x10800.
        QTest::newRow("fn and Alt by event, then Space") << "+fn +alt K49" << false << true << 49 << 0x800 << true;
        QTest::newRow("fn by notification, then Space") << "^fn K49" << false << true << 49 << 0x10000 << true;
        QTest::newRow("fn and Alt by notification, then Space")
            << "^fn +alt K49" << false << true << 49 << 0x800 << true;
        QTest::newRow("fn without fn combinations is no modifier") << "+fn K49" << false << false << 49 << 0 << true;
        QTest::newRow("fn alone, bare allowed: on the press") << "+fn" << true << false << 63 << 0 << true;
        QTest::newRow("fn notification alone, bare allowed") << "^fn" << true << false << 63 << 0 << false;
        // Releasing fn takes its pending mask back, unlike Super and Shift above, whose mask stays
        // after the release.
        QTest::newRow("fn up by notification, fn combinations") << "^fn vfn" << false << true << 0xFFFF << 0 << false;
        QTest::newRow("a plain key") << "K96" << false << false << 96 << 0 << true;
        QTest::newRow("releases after a commit change nothing")
            << "+super K40 -super" << false << false << 40 << 0x100 << true;
        // Only Shift's 0x200 is left: a written combination ends the sequence, and its Super does
        // not carry over.
        QTest::newRow("a modifier after a commit starts anew")
            << "+super K40 -super +shift" << false << false << 0xFFFF << 0x200 << true;
        // Compare "a released modifier still counts" above, where no key was written in between
        // and Super does carry over.
        QTest::newRow("a key after a commit starts anew")
            << "+super K40 -super K41" << false << false << 41 << 0 << true;
        QTest::newRow("a modifier key with modifiers is never written")
            << "+super" << false << false << 0xFFFF << 0x100 << true;
    }
    void capture()
    {
        QFETCH(QString, script);
        QFETCH(bool, bare);
        QFETCH(bool, fn);
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(bool, swallowed);

        const Played played = play(script, bare, fn);
        QCOMPARE(played.binding.keyCode, keyCode);
        QCOMPARE(int(played.binding.modifiers), modifiers);
        QCOMPARE(played.swallowed, swallowed);
        // Holds for every row: neither a written binding nor a clear ends the recording.
        QVERIFY(played.recording);
    }

    void stoppedRecorderTakesNothing()
    {
        HotkeyBinding written = before;
        // Both options are on, so fn would have an effect if the stopped recorder still listened.
        HotkeyRecorder recorder(true, true, [&](const HotkeyBinding& b) { written = b; });
        // Before the start the event is passed on, not swallowed, so the key still reaches
        // whatever else is listening.
        QVERIFY(!recorder.keyDown(40, KeyEventFlags::command));
        recorder.startRecording();
        QVERIFY(recorder.keyDown(40, KeyEventFlags::command));
        recorder.stopRecording();
        QVERIFY(!recorder.flagsChanged(56, KeyEventFlags::shift));
        recorder.handleFn(true);
        // Still the one combination pressed while recording. Shift and fn after the stop have
        // changed nothing.
        QCOMPARE(written, (HotkeyBinding { 40, 0x100 }));
    }
};

QUORVIK_TEST_MAIN(tst_HotkeyRecorder)

} // namespace HotkeyRecorderTests

#include "tst_HotkeyRecorder.moc"

/*
 * Drives a RebindModel with no view. The tests build a Modal, which hands the model a conflict
 * check, a save callback and scan code tables, and logs saves and closes in one list. The rule
 * tables pass a draft in at construction and read back the message and whether Save is refused;
 * the key tests turn recording on, push scan codes through keyEvent and then read the draft. A
 * draft is a key code plus a modifier mask, with { 0xFFFF, 0 } for no binding. keyEvent returns
 * true for an event it takes and false for one it passes on.
 */
#include "Hotkeys/KeyEventTap.h"
#include "Utilities/NotificationCenter.h"
#include "Views/Modals/RebindModel.h"
#include "Views/Window/AppCommands.h"

#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace RebindModelTests {

using namespace quorvik;

namespace {

// Super stands on commandMask and Alt on optionMask, so a held scan code 133 must show up in a
// draft as the bit named super here.
constexpr std::uint32_t ctrl = HotkeyBinding::controlMask;
constexpr std::uint32_t alt = HotkeyBinding::optionMask;
constexpr std::uint32_t shift = HotkeyBinding::shiftMask;
constexpr std::uint32_t super = HotkeyBinding::commandMask;
// Kept apart from the four masks above: symbolList leaves it out, and a draft that holds it can be
// saved only where the modal allows fn.
constexpr std::uint32_t fn = HotkeyBinding::functionFlag;

const QUuid notesID = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));

// A few X keys by native scan code: Super_L 133, Alt_L 64, Right Ctrl 105, K 45,
// Space 65, Escape 9, Caps Lock 66.
std::optional<std::uint16_t> keyCodeOf(quint32 scan)
{
    // The results are the key codes the expected drafts hold: scan 133 and then 45 must give { 40,
    // super }. No value means the model has to pass the key on, which the checks with scan 200
    // rely on.
    switch (scan) {
    case 133:
        return 55;
    case 64:
        return 58;
    case 105:
        return 63;
    case 45:
        return 40;
    case 65:
        return 49;
    case 9:
        return 53;
    case 66:
        return 57;
    default:
        return std::nullopt;
    }
}
std::uint64_t modifierFlagsOf(quint32 scan)
{
    // A left-hand modifier gives its general flag and its side flag, while Right Ctrl gives just
    // the function flag, which is how it stands in for fn. Zero marks a scan code that is no held
    // modifier; Caps Lock lands there too, since its lock is read from the X state passed to
    // keyEvent.
    switch (scan) {
    case 133:
        return KeyEventFlags::command | KeyEventFlags::leftCommand;
    case 64:
        return KeyEventFlags::option | KeyEventFlags::leftOption;
    case 105:
        return KeyEventFlags::function;
    default:
        return 0;
    }
}

// The callbacks capture this object's address, so a Modal has to stay where it was built for as
// long as its model lives.
struct Modal {
    AppCommands commands;
    // Holds refused saves too, because onSave appends before it answers.
    QList<HotkeyBinding> saved;
    // Kept in order of arrival: "save" then "close" means the draft was taken, and "save" alone
    // means the modal stayed open.
    QStringList events;
    // What the store says of the next saves: none when it takes them.
    std::optional<QString> refusal;
    // Declared last so that it is destroyed first, while the commands and lists its callbacks use
    // still exist.
    std::unique_ptr<RebindModel> model;

    // `conflicts`: the one combination already in use, named "Ask anything".
    explicit Modal(RebindTarget target, HotkeyBinding initial, std::uint32_t required = 0, bool bare = false,
        bool fnAllowed = false, std::optional<HotkeyBinding> taken = std::nullopt)
    {
        RebindModel::Services inputs;
        inputs.target = std::move(target);
        inputs.initial = initial;
        inputs.requiredModifiers = required;
        inputs.allowsBareModifier = bare;
        inputs.allowsFunctionModifier = fnAllowed;
        // Captures by value, since the model calls this long after the constructor's parameter is
        // gone. The target plays no part, so the taken combination conflicts in every modal that
        // is given one.
        inputs.conflict = [taken](const HotkeyBinding& b) -> std::optional<QString> {
            if (taken && *taken == b)
                return QStringLiteral("Ask anything");
            return std::nullopt;
        };
        // Logs first and answers second. An empty refusal lets the model go on to close; a text
        // makes it stay and show that text.
        inputs.onSave = [this](const HotkeyBinding& b) {
            saved << b;
            events << QStringLiteral("save");
            return refusal;
        };
        inputs.keyCodeOf = keyCodeOf;
        inputs.modifierFlagsOf = modifierFlagsOf;
        model = std::make_unique<RebindModel>(
            std::move(inputs), WindowEnvironment({}, {}, &commands), [this] { events << QStringLiteral("close"); });
    }
};

} // namespace

class tst_RebindModel : public QObject {
    Q_OBJECT

private slots:
    void texts()
    {
        // The name goes in as "Notes" and comes back in lower case inside the subtitle, while the
        // hint is built from the required mask.
        Modal transform(RebindTarget::transformHotkey(notesID, QStringLiteral("Notes")), {}, alt);
        QCOMPARE(transform.model->title(), QStringLiteral("Capture new shortcut"));
        QCOMPARE(transform.model->subtitle(), QStringLiteral("Press Alt + a key to bind to notes transform."));
        QCOMPARE(transform.model->modifierHint(), QStringLiteral("Must include Alt."));
        Modal ask(RebindTarget::ask(), {});
        QCOMPARE(ask.model->subtitle(), QStringLiteral("Press the key or combo you want to bind to ask anything."));
        // The bits are given out of order on purpose: the text follows a fixed order of its own.
        QCOMPARE(
            RebindModel::symbolList(super | shift | alt | ctrl | fn), QStringLiteral("Ctrl + Alt + Shift + Super"));
        QCOMPARE(RebindModel::symbolList(0), QString());
    }

    // What the line under the card says and whether Save is refused, by draft, for a
    // target with the given rules. The first reason that applies is the one shown.
    void rules_data()
    {
        // Rows are stored as plain int, hence the int(...) casts on the masks: QtTest needs the
        // streamed type to match the column. rules() narrows them back to the binding's widths.
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("saveDisabled");
        QTest::addColumn<bool>("requirementMet");
        QTest::addColumn<QString>("message");

        const QString single
            = QStringLiteral("Single keys are intercepted globally. The key won't work normally elsewhere.");
        // Save can be refused without a word: with nothing pressed there is no reason to show yet.
        QTest::newRow("unset") << "record" << 0xFFFF << 0 << true << true << "";
        QTest::newRow("pending modifiers")
            << "record" << 0xFFFF << int(super) << true << true << "Add a regular key to finish the shortcut.";
        QTest::newRow("Caps Lock") << "record" << 57 << int(ctrl) << true << true
                                   << "This combo can't be used as a global hotkey.";
        QTest::newRow("a bare modifier where none is allowed")
            << "cancel" << 54 << 0 << true << true << "A single modifier key can't be used here — add another key.";
        QTest::newRow("a bare modifier for Record") << "record" << 61 << 0 << false << true << "";
        // Matches the { 0, ctrl | alt } that rules() marks as taken for every row.
        QTest::newRow("taken") << "record" << 0 << int(ctrl | alt) << true << true
                               << "Already assigned to Ask anything. Pick a different shortcut.";
        QTest::newRow("fn where fn is not allowed") << "record" << 49 << int(fn) << true << true << "";
        QTest::newRow("fn for Ask") << "ask" << 49 << int(fn) << false << true << "";
        // The missing Alt shows in requirementMet, not in the message, which stays empty.
        QTest::newRow("transform without Alt") << "notes" << 40 << int(super) << true << false << "";
        // Alt is held, yet the requirement does not count as met until a regular key joins it.
        QTest::newRow("transform, no key yet")
            << "notes" << 0xFFFF << int(alt) << true << false << "Add a regular key to finish the shortcut.";
        // The required modifiers are a minimum: Alt with Super contains Alt and passes.
        QTest::newRow("transform with Alt") << "notes" << 40 << int(alt | super) << false << true << "";
        // The same text can be a mere warning or come with a refusal. Record takes the plain key;
        // the transform row below shows the warning while the missing Alt blocks Save.
        QTest::newRow("a plain key warns and saves") << "record" << 0 << 0 << false << true << single;
        QTest::newRow("a plain key for a transform") << "notes" << 0 << 0 << true << false << single;
        // Code 53 has no modifiers either, but for the cancel target it is exempt from the single
        // key warning.
        QTest::newRow("Escape for cancel: no warning") << "cancel" << 53 << 0 << false << true << "";
    }
    void rules()
    {
        QFETCH(QString, target);
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(bool, saveDisabled);
        QFETCH(bool, requirementMet);
        QFETCH(QString, message);

        const bool notes = target == QLatin1String("notes");
        // A name that matches none of the three, such as "record", gives the Record target.
        const RebindTarget t = notes            ? RebindTarget::transformHotkey(notesID, QStringLiteral("Notes"))
            : target == QLatin1String("cancel") ? RebindTarget::cancel()
            : target == QLatin1String("ask")    ? RebindTarget::ask()
                                                : RebindTarget::record();
        // Gives each target its own allowances: Alt required for the transform, a bare modifier
        // for Record, fn for Ask. Key 49 with fn is thus refused under Record and accepted under
        // Ask.
        Modal m(t, { std::uint16_t(keyCode), std::uint32_t(modifiers) }, notes ? alt : 0,
            t.kind() == RebindTarget::Kind::record, t.kind() == RebindTarget::Kind::ask,
            HotkeyBinding { 0, ctrl | alt });
        QCOMPARE(m.model->saveDisabled(), saveDisabled);
        QCOMPARE(m.model->modifierRequirementSatisfied(), requirementMet);
        QCOMPARE(m.model->message(), message);
        // Save checks again: a refused draft is never handed over.
        m.model->save();
        QCOMPARE(m.events, saveDisabled ? QStringList() : QStringList({ "save", "close" }));
    }

    // The store turns the draft down after the modal let it through (the hotkey
    // service's own rule, another program's grab): the modal stays, says why and
    // offers no Save until the draft changes.
    void aRefusedSaveSaysWhyAndStays()
    {
        Modal m(RebindTarget::record(), { 15, ctrl | alt });
        m.refusal = QStringLiteral("Another program already uses this shortcut");
        // The model has no objection of its own here, so the refusal that follows can only come
        // from onSave.
        QVERIFY(!m.model->saveDisabled());
        m.model->save();
        QCOMPARE(m.events, QStringList { "save" });
        QCOMPARE(m.model->message(), QStringLiteral("Another program already uses this shortcut"));
        QVERIFY(m.model->saveDisabled());
        // Blocked inside the model: onSave is not called again, so the log still holds a single
        // save.
        m.model->save();
        QCOMPARE(m.events, QStringList { "save" });

        m.refusal.reset();
        m.model->setRecording(true);
        // Goes straight to the recorder with a key code and event flags, skipping the scan code
        // tables. The new draft is what drops the old refusal text and opens Save again.
        QVERIFY(m.model->recorder().keyDown(40, KeyEventFlags::control | KeyEventFlags::option));
        QCOMPARE(m.model->message(), QString());
        QVERIFY(!m.model->saveDisabled());
        m.model->save();
        QCOMPARE(m.events, QStringList({ "save", "save", "close" }));
        // The refused { 15, ctrl | alt } is still first in the list, so the accepted binding is
        // the last one.
        QCOMPARE(m.saved.last(), (HotkeyBinding { 40, ctrl | alt }));
    }

    // The recorder's control: the prompt while it records, its button, and the warning
    // under it for every binding without modifiers.
    void theRecorderControl_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("warning");
        // The warning depends on the modifiers alone: 0xFFFF with 0 warns before any key is
        // pressed, and 0xFFFF with Super does not.
        QTest::newRow("nothing yet") << 0xFFFF << 0 << true;
        QTest::newRow("pending modifiers") << 0xFFFF << int(super) << false;
        QTest::newRow("a plain key") << 96 << 0 << true;
        // Here this differs from message(), which stays empty for the same binding under Record.
        QTest::newRow("a bare modifier") << 61 << 0 << true;
        QTest::newRow("a combination") << 0 << int(ctrl | alt) << false;
        // fn counts as a modifier for this warning, even though Record would refuse to save it.
        QTest::newRow("fn and a key") << 49 << int(fn) << false;
    }
    void theRecorderControl()
    {
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        Modal m(RebindTarget::record(), { std::uint16_t(keyCode), std::uint32_t(modifiers) }, 0, true);
        QTEST(m.model->showsSingleKeyWarning(), "warning");
        QCOMPARE(RebindModel::recordingPrompt(), QStringLiteral("Press a key or combo\u2026"));
        QCOMPARE(RebindModel::singleKeyWarning(),
            QStringLiteral("Single keys are intercepted globally. The key won't work normally elsewhere."));
        // The button starts and stops it, and starts it again: the host's own stop is
        // for good, the user's is not.
        QVERIFY(!m.model->isRecording());
        m.model->toggleRecording();
        QVERIFY(m.model->isRecording());
        m.model->toggleRecording();
        QVERIFY(!m.model->isRecording());
        // After the user's stop, a start from the host is ignored; the next toggle works.
        m.model->setRecording(true);
        QVERIFY(!m.model->isRecording());
        m.model->toggleRecording();
        QVERIFY(m.model->isRecording());
    }

    // The window's key events while recording: the model keeps its own held modifiers,
    // reads Caps Lock from the X state, passes unknown keys and key releases, and
    // swallows repeats.
    void keyEvents()
    {
        Modal m(RebindTarget::transformHotkey(notesID, QStringLiteral("Notes")), { 0xFFFF, 0 }, alt);
        // The arguments of keyEvent below are press or release, scan code, X state and repeat.
        QSignalSpy changed(m.model.get(), &RebindModel::changed);
        QVERIFY(!m.model->keyEvent(true, 45, 0, false)); // not recording yet
        m.model->setRecording(true);
        QVERIFY(m.model->keyEvent(true, 133, 0, false));
        // A modifier alone already changes the draft, with 0xFFFF in place of the key.
        QCOMPARE(m.model->draft(), (HotkeyBinding { 0xFFFF, super }));
        QVERIFY(m.model->keyEvent(true, 45, 0x40, false));
        QCOMPARE(m.model->draft(), (HotkeyBinding { 40, super }));
        QVERIFY(!m.model->modifierRequirementSatisfied());
        // Taken without being passed on, so a key held down does not leak to the window behind the
        // recorder.
        QVERIFY(m.model->keyEvent(true, 45, 0x40, true)); // a repeat
        // The release of a regular key is passed, but that of a modifier is taken, since the model
        // has to update what it holds.
        QVERIFY(!m.model->keyEvent(false, 45, 0x40, false));
        QVERIFY(m.model->keyEvent(false, 133, 0x40, false));
        QVERIFY(m.model->keyEvent(true, 64, 0, false));
        QVERIFY(m.model->keyEvent(true, 133, 0, false));
        // The X state is 0 here although Alt and Super are down. Both still reach the draft, which
        // proves they come from the presses the model saw.
        QVERIFY(m.model->keyEvent(true, 45, 0, false));
        QCOMPARE(m.model->draft(), (HotkeyBinding { 40, alt | super }));
        QVERIFY(!m.model->saveDisabled());
        QVERIFY(!m.model->keyEvent(true, 200, 0, false)); // a key the program has no code for
        QVERIFY(!m.model->capturesKey(200));
        QVERIFY(m.model->capturesKey(45));
        // A lower bound: the draft took three new values above, and further signals are allowed.
        QVERIFY(changed.count() >= 3);

        // Caps Lock engaged (the X Lock bit): Escape is a key, not the clearing.
        m.model->keyEvent(false, 45, 0, false);
        // Both modifiers have to be let go first, or they would join Escape and make a combination
        // instead of { 53, 0 }.
        m.model->keyEvent(false, 133, 0, false);
        m.model->keyEvent(false, 64, 0, false);
        QVERIFY(m.model->keyEvent(true, 9, 0x2, false));
        QCOMPARE(m.model->draft(), (HotkeyBinding { 53, 0 }));
        // The same key without the Lock bit clears the draft that the press before it had set.
        QVERIFY(m.model->keyEvent(true, 9, 0, false));
        QCOMPARE(m.model->draft(), (HotkeyBinding { 0xFFFF, 0 }));

        m.model->setRecording(false);
        QVERIFY(!m.model->keyEvent(true, 45, 0, false));
    }

    // Escape clears the draft; with nothing left to clear it cancels. Escape with a
    // modifier or under Caps Lock is a key like any other.
    void escapeClearsThenCancels_data()
    {
        QTest::addColumn<int>("initialKey");
        QTest::addColumn<QList<quint32>>("pressed"); // scan codes held together, then let go, before Escape
        QTest::addColumn<quint32>("escapeState"); // the X state of the Escape presses
        QTest::addColumn<int>("escapesToClose"); // 0: none closes
        // Nothing to clear, so the first Escape closes. In the next two rows the first one empties
        // the draft and the second closes.
        QTest::newRow("opened without a binding") << 0xFFFF << QList<quint32> {} << 0u << 1;
        QTest::newRow("opened with a binding") << 40 << QList<quint32> {} << 0u << 2;
        QTest::newRow("after a capture") << 0xFFFF << QList<quint32> { 133, 45 } << 0u << 2;
        // Each press is captured as key 53, so the draft is never empty and no press closes.
        QTest::newRow("under Caps Lock") << 0xFFFF << QList<quint32> {} << 0x2u << 0;
    }
    void escapeClearsThenCancels()
    {
        QFETCH(int, initialKey);
        QFETCH(QList<quint32>, pressed);
        QFETCH(quint32, escapeState);
        QFETCH(int, escapesToClose);
        // An unset key goes with no modifiers: 0xFFFF with Ctrl would be a pending combination,
        // which is something to clear.
        Modal m(RebindTarget::record(), { std::uint16_t(initialKey), initialKey == 0xFFFF ? 0u : ctrl });
        m.model->setRecording(true);
        for (quint32 scan : pressed)
            QVERIFY(m.model->keyEvent(true, scan, 0, false));
        // Lets go in reverse, K before Super. The captured { 40, super } has to outlast the
        // releases.
        for (auto scan = pressed.crbegin(); scan != pressed.crend(); ++scan)
            m.model->keyEvent(false, *scan, 0, false);
        if (!pressed.isEmpty())
            QCOMPARE(m.model->draft(), (HotkeyBinding { 40, super }));
        // Three presses are one more than the longest row needs, enough to show that the Caps Lock
        // row does not close late.
        for (int escape = 1; escape <= 3; ++escape) {
            QVERIFY(m.model->keyEvent(true, 9, escapeState, false));
            m.model->keyEvent(false, 9, escapeState, false);
            // Checks both sides of the count: with 2 expected, press 1 must leave the modal open
            // and press 2 must close it.
            QCOMPARE(m.events.contains(QStringLiteral("close")), escapesToClose != 0 && escape >= escapesToClose);
            if (m.events.contains(QStringLiteral("close")))
                break;
        }
        // Leaving by Escape hands nothing to the store, not even a captured draft.
        QVERIFY(m.saved.isEmpty());
        if (escapesToClose == 0)
            QCOMPARE(m.model->draft(), (HotkeyBinding { 53, 0 }));
    }

    // fn's stand-in by the window's event and by the key listeners' notification.
    void rightControlSpaceForAsk_data()
    {
        QTest::addColumn<bool>("byNotification");
        QTest::addColumn<bool>("lateReport");
        QTest::newRow("by event") << false << false;
        QTest::newRow("by notification") << true << false;
        QTest::newRow("by event, the listeners' report after it") << false << true;
    }
    void rightControlSpaceForAsk()
    {
        QFETCH(bool, byNotification);
        QFETCH(bool, lateReport);
        Modal m(RebindTarget::ask(), { 0xFFFF, 0 }, 0, false, true);
        m.model->setRecording(true);
        // Either path has to mark fn as held before Space arrives.
        if (byNotification)
            NotificationCenter::defaultCenter().post(QString::fromLatin1(RebindModel::fnKeyChangedNotification), true);
        else
            QVERIFY(m.model->keyEvent(true, 105, 0, false));
        QVERIFY(m.model->keyEvent(true, 65, 0, false));
        QCOMPARE(m.model->draft(), (HotkeyBinding { 49, fn }));
        const QString fnChanged = QString::fromLatin1(RebindModel::fnKeyChangedNotification);
        // The listeners repeat a press the event already reported, then the release arrives by
        // both paths. Neither the duplicate nor the releases may disturb the captured { 49, fn }.
        if (lateReport) {
            NotificationCenter::defaultCenter().post(fnChanged, true);
            m.model->keyEvent(false, 105, 0, false);
            NotificationCenter::defaultCenter().post(fnChanged, false);
            QCOMPARE(m.model->draft(), (HotkeyBinding { 49, fn }));
        }
        QVERIFY(!m.model->saveDisabled());
        m.model->save();
        QCOMPARE(m.saved, QList<HotkeyBinding>({ { 49, fn } }));
    }
};

QUORVIK_TEST_MAIN(tst_RebindModel)

} // namespace RebindModelTests

#include "tst_RebindModel.moc"

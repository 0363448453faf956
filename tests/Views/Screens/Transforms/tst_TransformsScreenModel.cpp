/*
 * Drives the model of the Transforms screen without a window. Each test builds a fresh Screen or
 * calls the column function directly. A Screen keeps its settings in a temporary store, registers
 * hotkeys with a fake and collects the raised modals in a list. Actions go in through the model or
 * the service, and the results are read back from the cards, the service, the stored JSON or the
 * title of the new-item command. The six built-ins take cards 0 to 5, so the first custom
 * transform is card 6.
 */
#include "Assistant/TransformService.h"
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Logging/Logger.h"
#include "Views/Screens/Transforms/TransformsScreenModel.h"
#include "Views/Window/AppCommands.h"

#include "support/FakeTransformHotkeys.h"
#include "support/TestEntry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace TransformsScreenModelTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The two bindings share their modifiers and differ in the key code, so each transform gets a
// chord of its own.
const HotkeyBinding ctrlAltP { 35, HotkeyBinding::controlMask | HotkeyBinding::optionMask };
const HotkeyBinding ctrlAltR { 15, HotkeyBinding::controlMask | HotkeyBinding::optionMask };

// The model with everything it works on. The order of the members matters: hotkeys and defaults
// come before the service that borrows them, and the model comes last because it refers to the
// service, the commands and the modal list.
struct Screen {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    FakeTransformHotkeys hotkeys;
    TransformService transforms { hotkeys, *defaults };
    AppCommands commands;
    QList<std::optional<ModalKind>> modals;
    // Instead of a window showing a modal, the callback appends what was asked for; an empty
    // optional would be recorded too. It keeps `this`, so a Screen must not be moved.
    TransformsScreenModel model { transforms,
        WindowEnvironment(
            {}, [this](const std::optional<ModalKind>& m) { modals << m; }, &commands) };

    // Saves the create overlay with these texts and glyph.
    void create(const QString& name, const QString& prompt, const QString& glyph)
    {
        // Goes the way of the page: open the editor, fill it, save. A successful save also closes
        // the editor, which the last check relies on.
        model.openCreate();
        QVERIFY(model.editor());
        model.editor()->setName(name);
        model.editor()->setPrompt(prompt);
        model.editor()->setGlyph(glyph);
        model.editor()->save();
        QVERIFY(!model.editor());
    }
    // Reads the settings and not the service, so it shows what would survive a restart. With
    // nothing stored, the empty bytes parse to no document and the array is empty.
    QJsonArray stored() const
    {
        return QJsonDocument::fromJson(defaults->dataValue(SettingsKeys::transformsCustom).value_or(QByteArray()))
            .array();
    }
    // Keeps the order of the service, where a new transform comes after the older ones. The
    // transforms are copies; later changes don't show in them.
    QList<Transform> customs() const
    {
        QList<Transform> out;
        for (const Transform& t : transforms.transforms())
            if (!t.isBuiltIn)
                out << t;
        return out;
    }
    TransformCardContent card(int index) const { return model.cards().at(index); }
};

} // namespace

class tst_TransformsScreenModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Logger::setStderrEnabled(false); }

    void columns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<qreal>("each");
        // The numbers fit a column of 240 to 320 with gaps of 16. A width below one column still
        // gives one, as wide as the space.
        QTest::newRow("narrower than one") << 200.0 << 1 << 200.0;
        QTest::newRow("one, capped") << 495.0 << 1 << 320.0;
        // Two columns need 240 + 16 + 240 = 496; at 495 it is still one, held to 320.
        QTest::newRow("two exactly") << 496.0 << 2 << 240.0;
        // (700 - 16) / 2 would be 342, which the cap cuts to 320.
        QTest::newRow("two, capped") << 700.0 << 2 << 320.0;
        // Three columns need 3 * 240 + 2 * 16 = 752.
        QTest::newRow("three") << 752.0 << 3 << 240.0;
        // Four columns would need 1008. Three would get (1000 - 32) / 3, about 322.7, and are
        // capped at 320.
        QTest::newRow("three, wide") << 1000.0 << 3 << 320.0;
    }
    void columns()
    {
        QFETCH(qreal, width);
        QFETCH(int, count);
        QFETCH(qreal, each);
        QCOMPARE(TransformsScreenModel::columnsFor(width), (TransformsScreenModel::Columns { count, each }));
    }

    // A created transform is stored trimmed, without a hotkey, with the chosen glyph.
    void createStoresTheDraft()
    {
        Screen s;
        QCOMPARE(s.model.headerMeta(), QStringLiteral("6 built-in \u00b7 0 custom"));
        s.create(QStringLiteral(" Shout "), QStringLiteral("Make it loud"), QStringLiteral("pencil"));
        const QJsonArray stored = s.stored();
        QCOMPARE(stored.size(), 1);
        const QJsonObject object = stored.at(0).toObject();
        const QString id = object.value("id").toString();
        // The id is stored in upper case and without braces: 32 digits and 4 hyphens make 36
        // characters.
        QCOMPARE(id, id.toUpper());
        QCOMPARE(id.size(), 36);
        // The whole object is compared, so an unexpected key, such as one for a hotkey that isn't
        // set, fails as well.
        QCOMPARE(object,
            (QJsonObject { { "id", id }, { "name", "Shout" }, { "description", "" }, { "prompt", "Make it loud" },
                { "isBuiltIn", false }, { "glyph", "pencil" } }));
        QCOMPARE(s.model.headerMeta(), QStringLiteral("6 built-in \u00b7 1 custom"));
        QCOMPARE(s.card(6).name, QStringLiteral("Shout"));
        QCOMPARE(s.card(6).kind, QStringLiteral("custom"));
        QCOMPARE(s.card(6).tooltip, QStringLiteral("Click to set hotkey"));
        // The stored description is empty; the sentence is put in for the card alone.
        QCOMPARE(s.card(6).description, QStringLiteral("No description."));
    }

    // Of two transforms of one name only the new one takes the glyph.
    void aSecondOfTheSameNameTakesTheGlyphAlone()
    {
        Screen s;
        s.create(QStringLiteral("Shout"), QStringLiteral("one"), QStringLiteral("pencil"));
        s.create(QStringLiteral("Shout"), QStringLiteral("two"), QStringLiteral("envelope"));
        const QList<Transform> customs = s.customs();
        // The equal name neither replaces the first transform nor is refused.
        QCOMPARE(customs.size(), 2);
        QCOMPARE(customs.at(0).glyph, QStringLiteral("pencil"));
        QCOMPARE(customs.at(1).glyph, QStringLiteral("envelope"));
        QCOMPARE(customs.at(1).prompt, QStringLiteral("two"));
    }

    // The edit overlay opens on a custom transform's texts and keeps its hotkey.
    void editKeepsTheHotkey()
    {
        Screen s;
        s.create(QStringLiteral("Shout"), QStringLiteral("Make it loud"), QStringLiteral("pencil"));
        const Transform t = s.customs().first();
        // `t` is a copy from before this call and has no hotkey. It is used for its id; the saved
        // state is read again below.
        s.transforms.setHotkey(t.id, ctrlAltP);
        s.model.openEdit(upperCaseUuid(t.id));
        QVERIFY(s.model.editor());
        QCOMPARE(s.model.editor()->mode(), EditTransformModel::Mode::edit);
        QCOMPARE(s.model.editor()->prompt(), QStringLiteral("Make it loud"));
        s.model.editor()->setName(QStringLiteral("Whisper"));
        // A description of nothing but spaces doesn't keep the editor from saving.
        s.model.editor()->setDescription(QStringLiteral("  "));
        s.model.editor()->save();
        const Transform edited = s.customs().first();
        QCOMPARE(edited.name, QStringLiteral("Whisper"));
        // The editor is never given the hotkey here, so saving must change the texts and leave the
        // rest of the transform alone.
        QCOMPARE(edited.hotkey, std::optional(ctrlAltP));
        QCOMPARE(s.card(6).tooltip, QStringLiteral("Click to change hotkey"));
        // A built-in opens no editor.
        s.model.openEdit(upperCaseUuid(TransformService::conciseID()));
        QVERIFY(!s.model.editor());
    }

    // Create starts empty with "sparkles"; closing saves nothing.
    void createOpensEmpty()
    {
        Screen s;
        s.model.openCreate();
        QCOMPARE(s.model.editor()->mode(), EditTransformModel::Mode::create);
        QCOMPARE(s.model.editor()->glyph(), QStringLiteral("sparkles"));
        QCOMPARE(s.model.editor()->name(), QString());
        s.model.editor()->close();
        QVERIFY(!s.model.editor());
        // Closing must clear the target along with the editor.
        QVERIFY(!s.model.editingTarget());
        QCOMPARE(s.customs().size(), 0);
    }

    // Reset clears the built-ins' hotkeys and leaves the custom ones.
    void resetKeepsCustomHotkeys()
    {
        Screen s;
        s.create(QStringLiteral("Shout"), QStringLiteral("Make it loud"), QStringLiteral("pencil"));
        const QUuid custom = s.customs().first().id;
        s.transforms.setHotkey(custom, ctrlAltP);
        // Two built-ins far apart in the list get a hotkey, so a reset that stops after the first
        // would be noticed.
        s.transforms.setHotkey(TransformService::builtIns().at(0).id, ctrlAltR);
        s.transforms.setHotkey(TransformService::builtIns().at(3).id, HotkeyBinding { 2, HotkeyBinding::controlMask });
        // Asking changes no hotkey yet; confirmReset() does the work and closes the dialog.
        s.model.askReset();
        QVERIFY(s.model.resetDialogShown());
        s.model.confirmReset();
        QVERIFY(!s.model.resetDialogShown());
        // One comparison covers both halves: the custom transform must still have its hotkey and
        // the built-ins must have none.
        for (const Transform& t : s.transforms.transforms())
            QCOMPARE(t.hotkey.has_value(), t.id == custom);
        // The registration has to go as well as the stored value, or the old chord would still run
        // the transform. The custom one must still fire.
        QVERIFY(!s.hotkeys.actions.contains(TransformService::builtIns().at(0).id));
        QVERIFY(s.hotkeys.press(custom));
    }

    // Delete asks first; Cancel or dismissal keeps the transform.
    void deleteConfirms_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("dismissed") << false;
    }
    void deleteConfirms()
    {
        QFETCH(bool, confirm);
        Screen s;
        s.create(QStringLiteral("Shout"), QStringLiteral("Make it loud"), QStringLiteral("pencil"));
        const QString id = s.card(6).id;
        // A built-in can't be deleted, so asking for it shows no dialog.
        s.model.askDelete(upperCaseUuid(TransformService::conciseID()));
        QVERIFY(!s.model.deleteDialogShown());
        s.model.askDelete(id);
        QVERIFY(s.model.deleteDialogShown());
        // The title names the transform, which shows that the dialog took up the id it was asked
        // about.
        QCOMPARE(s.model.deleteButtonTitle(), QStringLiteral("Delete \"Shout\""));
        if (confirm)
            s.model.confirmDelete();
        else
            s.model.dismissDelete();
        // Both ways out close the dialog; the count of custom transforms tells them apart.
        QVERIFY(!s.model.deleteDialogShown());
        QCOMPARE(s.customs().size(), confirm ? 0 : 1);
    }

    // Every card raises the rebind modal for its transform.
    void aCardRaisesTheRebindModal()
    {
        Screen s;
        const Transform casual = TransformService::builtIns().at(3);
        // The card hands over its id as text, and the model turns it into a target with the id and
        // name of the built-in at the same index.
        s.model.rebind(s.card(3).id);
        QCOMPARE(s.modals.size(), 1);
        QVERIFY(s.modals.first() && s.modals.first()->rebindTarget());
        QCOMPARE(*s.modals.first()->rebindTarget(), RebindTarget::transformHotkey(casual.id, casual.name));
        QCOMPARE(s.card(3).glyph, QStringLiteral("bubble.left.and.bubble.right"));
        QCOMPARE(s.card(3).kind, QStringLiteral("built-in"));
    }

    // An unknown glyph draws the neutral one; the transform keeps its own.
    void unknownGlyph()
    {
        Screen s;
        s.create(QStringLiteral("Shout"), QStringLiteral("Make it loud"), QStringLiteral("pencil"));
        // The glyph is set through the service, past the editor, as settings holding an unfamiliar
        // name might do.
        s.transforms.update(s.customs().first().id, [](Transform& t) { t.glyph = QStringLiteral("no.such.symbol"); });
        QCOMPARE(s.card(6).glyph, QStringLiteral("circle"));
        QCOMPARE(s.customs().first().glyph, QStringLiteral("no.such.symbol"));
    }

    // "New Transform" only while in front with nothing over the page.
    void newCommand()
    {
        Screen s;
        // Before the page is active the command belongs to something else. Its title there isn't
        // what this test is about, so it is just required to differ.
        QVERIFY(s.commands.newItemTitle() != QStringLiteral("New Transform"));
        s.model.setActive(true);
        QCOMPARE(s.commands.newItemTitle(), QStringLiteral("New Transform"));
        // The command runs the model's own action and opens the create editor. That editor now
        // covers the page, so the title has to change at once.
        s.commands.performNewItem();
        QVERIFY(s.model.editor());
        QVERIFY(s.commands.newItemTitle() != QStringLiteral("New Transform"));
        s.model.closeEditor();
        QCOMPARE(s.commands.newItemTitle(), QStringLiteral("New Transform"));
        // A confirmation dialog counts as being over the page just as the editor does.
        s.model.askReset();
        QVERIFY(s.commands.newItemTitle() != QStringLiteral("New Transform"));
        // The dialog is dismissed first, so that the last check depends on the page being inactive
        // and on nothing else.
        s.model.dismissReset();
        s.model.setActive(false);
        QVERIFY(s.commands.newItemTitle() != QStringLiteral("New Transform"));
    }
};

QUORVIK_TEST_MAIN(tst_TransformsScreenModel)

} // namespace TransformsScreenModelTests

#include "tst_TransformsScreenModel.moc"

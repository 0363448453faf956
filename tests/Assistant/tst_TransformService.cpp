// The transforms catalogue over a temporary settings file and recorded hotkey registrations.
#include "Assistant/TransformService.h"
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "support/FakeTransformHotkeys.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace TransformServiceTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// builtInHotkeyKeys spells this binding out as raw JSON, key code 40 with modifiers 6144, and
// expects it to equal this constant. Change one and the other has to follow.
const HotkeyBinding ctrlAltK { 40, HotkeyBinding::controlMask | HotkeyBinding::optionMask };
const HotkeyBinding ctrlAltJ { 38, HotkeyBinding::controlMask | HotkeyBinding::optionMask };

// The service is built from references to hotkeys and defaults, so it is declared last: members
// are destroyed in reverse order, and it goes while both still exist.
struct Fixture {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    FakeTransformHotkeys hotkeys;
    std::unique_ptr<TransformService> service;

    // Builds the service on request and not with the fixture, so that a test can first put stored
    // bytes into defaults for it to find. The reference is good until service is reset or make()
    // is called again.
    TransformService& make()
    {
        service = std::make_unique<TransformService>(hotkeys, *defaults);
        return *service;
    }
    // Parses the raw stored bytes, past the service. An absent key becomes empty bytes and so a
    // null document, whose array() and object() are empty; a test cannot tell that case from a
    // stored empty container.
    QJsonDocument stored(QLatin1String key) const
    {
        return QJsonDocument::fromJson(defaults->dataValue(key).value_or(QByteArray()));
    }
};

QStringList names(const QList<Transform>& list)
{
    QStringList out;
    for (const auto& t : list)
        out << t.name;
    return out;
}

} // namespace

// Each slot is run by QTest as a test and builds its own Fixture, so no stored value or
// registration carries over. Q_OBJECT in a .cpp file is why the .moc include has to stay at the
// end.
class tst_TransformService : public QObject {
    Q_OBJECT
private slots:
    void builtInsOnFirstStart()
    {
        Fixture f;
        auto& s = f.make();
        // The order matters as well as the names: other tests find built-ins by index, and custom
        // transforms start at index 6, right after these.
        QCOMPARE(names(s.transforms()),
            (QStringList { "Polish", "Concise", "Formal", "Casual", "Bullet points", "Email reply" }));
        for (const auto& t : s.transforms()) {
            QVERIFY(t.isBuiltIn);
            QVERIFY(!t.hotkey);
        }
        QCOMPARE(s.transforms().at(1).id, TransformService::conciseID());
        // Stored built-in hotkeys are keyed by this text, as builtInHotkeys shows, so an id that
        // changed would lose the hotkeys already saved. QUuid prints lower case, hence toUpper().
        QCOMPARE(TransformService::conciseID().toString(QUuid::WithoutBraces).toUpper(),
            QStringLiteral("11111111-0000-0000-0000-00000000B002"));
        // The size is in UTF-8 bytes. The bullet checked on the next line is one QChar but three
        // bytes, so prompt.size() would give a smaller number.
        QCOMPARE(s.transforms().at(4).prompt.toUtf8().size(), 272);
        QVERIFY(s.transforms().at(4).prompt.contains(QStringLiteral("(`\u2022 `)")));
        QVERIFY(f.hotkeys.registrations.isEmpty());
    }

    void addAndReload()
    {
        Fixture f;
        auto& s = f.make();
        LogCapture log(QStringLiteral("transforms"));
        // The name is trimmed, " \nShout \n" becoming "Shout", while description and prompt keep
        // their whitespace, since it may be part of the text.
        const Transform a = s.add(QStringLiteral(" \nShout \n"), QStringLiteral(" d \n"), QStringLiteral(" p \n"));
        const Transform b = s.add(QString(), QString(), QString(), ctrlAltK);
        QCOMPARE(a.name, QStringLiteral("Shout"));
        QCOMPARE(a.description, QStringLiteral(" d \n"));
        QCOMPARE(a.prompt, QStringLiteral(" p \n"));
        QCOMPARE(a.glyph, QStringLiteral("wand.and.stars"));
        QVERIFY(!a.isBuiltIn);
        // Six built-ins plus two customs, which follow in the order they were added. The returned
        // copies must equal the listed ones in full.
        QCOMPARE(s.transforms().size(), 8);
        QCOMPARE(s.transforms().at(6), a);
        QCOMPARE(s.transforms().at(7), b);
        // The first transform has no hotkey and causes no registration, not even an empty one.
        QCOMPARE(f.hotkeys.registrations.size(), 1);
        QCOMPARE(f.hotkeys.registrations.at(0).id, b.id);
        // The log identifies a transform by its id; the name is the user's text and is masked.
        QCOMPARE(log.lines().first(), "Transform added: " + uppercaseUuid(a.id) + " name=<private>");

        const QJsonArray stored = f.stored(SettingsKeys::transformsCustom).array();
        QCOMPARE(stored.size(), 2);
        // A missing hotkey is written by leaving the key out. Reading is wider and takes null as
        // well, see storedElementForms.
        QVERIFY(!stored.at(0).toObject().contains("hotkey"));
        QCOMPARE(stored.at(0).toObject().value("id").toString(), uppercaseUuid(a.id));
        QCOMPARE(stored.at(1).toObject().value("hotkey").toObject().value("keyCode").toInt(), 40);

        // A second service over the same settings must rebuild an equal list, so whitespace, ids,
        // glyphs and the absent hotkey all have to survive the trip through JSON.
        TransformService reloaded(f.hotkeys, *f.defaults);
        QCOMPARE(reloaded.transforms(), s.transforms());
    }

    void storedElementForms()
    {
        Fixture f;
        // An explicit null hotkey counts as none and the unknown key "extra" is ignored, so the
        // element loads: 6 + 1 = 7 transforms.
        const QByteArray nullHotkey = R"([{"id":"aaaaaaaa-0000-4000-8000-000000000001","name":"n","description":"d",)"
                                      R"("prompt":"p","hotkey":null,"isBuiltIn":false,"glyph":"g","extra":1}])";
        f.defaults->setValue(SettingsKeys::transformsCustom, nullHotkey);
        auto& s = f.make();
        QCOMPARE(s.transforms().size(), 7);
        QVERIFY(!s.transforms().last().hotkey);
    }

    // One undecodable element hides every custom transform; a change sets the bytes aside.
    void corruptCustomsSetAside()
    {
        Fixture f;
        // What makes this element undecodable is the missing glyph; a missing hotkey is fine, as
        // addAndReload shows.
        const QByteArray corrupt = R"([{"id":"aaaaaaaa-0000-4000-8000-000000000001","name":"n","description":"d",)"
                                   R"("prompt":"p","isBuiltIn":false}])";
        f.defaults->setValue(SettingsKeys::transformsCustom, corrupt);
        LogCapture log(QStringLiteral("transforms"));
        auto& s = f.make();
        QCOMPARE(s.transforms().size(), 6);
        QCOMPARE(log.matching(QStringLiteral("Failed to decode customs: ")).size(), 1);
        // Reading alone must not touch the settings. The copy is made when a change is about to
        // replace the bytes, not when decoding fails.
        QVERIFY(!f.defaults->contains("transforms.custom.corrupt"));

        s.add(QStringLiteral("new"), QString(), QString());
        QCOMPARE(f.defaults->dataValue("transforms.custom.corrupt").value(), corrupt);
        // The new list starts from nothing, so the count is 6 + 1. The hidden element lives on in
        // the set-aside bytes alone.
        QCOMPARE(s.transforms().size(), 7);
        QCOMPARE(log.matching(QStringLiteral("set aside under transforms.custom.corrupt")).size(), 1);

        // These bytes arrive after the service was built and are still set aside, so the stored
        // value is looked at again after construction. Built-in hotkeys have a backup key of their
        // own.
        f.defaults->setValue(SettingsKeys::transformsBuiltinHotkeys, QByteArray("{oops"));
        s.setHotkey(TransformService::conciseID(), ctrlAltK);
        QCOMPARE(f.defaults->dataValue("transforms.builtin.hotkeys.corrupt").value(), QByteArray("{oops"));
        QCOMPARE(s.transform(TransformService::conciseID())->hotkey, std::optional(ctrlAltK));
    }

    void builtInHotkeys()
    {
        Fixture f;
        auto& s = f.make();
        s.setHotkey(TransformService::conciseID(), ctrlAltK);
        // Hotkeys of built-ins are kept in an object of their own, keyed by upper-case id, and a
        // built-in without a hotkey has no entry.
        QCOMPARE(f.stored(SettingsKeys::transformsBuiltinHotkeys).object().keys(),
            QStringList { "11111111-0000-0000-0000-00000000B002" });
        QCOMPARE(s.transform(TransformService::conciseID())->hotkey, std::optional(ctrlAltK));
        QCOMPARE(f.hotkeys.registrations.last().id, TransformService::conciseID());

        // The same combination on two transforms stays on both.
        const Transform mine = s.add(QStringLiteral("mine"), QString(), QString());
        s.setHotkey(mine.id, ctrlAltK);
        QCOMPARE(s.transform(mine.id)->hotkey, std::optional(ctrlAltK));
        QCOMPARE(s.transform(TransformService::conciseID())->hotkey, std::optional(ctrlAltK));

        // Clearing removes the stored entry and also sends a registration with an empty binding;
        // without that the old combination would stay active.
        s.setHotkey(TransformService::conciseID(), std::nullopt);
        QVERIFY(f.stored(SettingsKeys::transformsBuiltinHotkeys).object().isEmpty());
        QVERIFY(!s.transform(TransformService::conciseID())->hotkey);
        QVERIFY(!f.hotkeys.registrations.last().binding);

        LogCapture log(QStringLiteral("transforms"));
        const QUuid unknown = QUuid::createUuid();
        // An unknown id must end in one log line. The count is taken first to show that no
        // registration was attempted.
        const int before = f.hotkeys.registrations.size();
        s.setHotkey(unknown, ctrlAltJ);
        QCOMPARE(log.lines(), QStringList { "setHotkey(): unknown id " + uppercaseUuid(unknown) });
        QCOMPARE(f.hotkeys.registrations.size(), before);
    }

    void builtInHotkeyKeys()
    {
        Fixture f;
        // A key that is no UUID is skipped without costing its neighbour, and the id is matched in
        // lower case too. The entry for ...b003 lands on index 2, the third built-in.
        f.defaults->setValue(SettingsKeys::transformsBuiltinHotkeys,
            QByteArray(R"({"not-a-uuid":{"keyCode":1,"modifiers":256},)"
                       R"("11111111-0000-0000-0000-00000000b003":{"keyCode":40,"modifiers":6144}})"));
        auto& s = f.make();
        QCOMPARE(s.transforms().at(2).hotkey, std::optional(ctrlAltK));
    }

    void updateAndDelete()
    {
        Fixture f;
        auto& s = f.make();
        LogCapture log(QStringLiteral("transforms"));
        // Absent bytes are read as empty here, so even writing out an empty list "[]" would show
        // up as a difference.
        const QByteArray before = f.defaults->dataValue(SettingsKeys::transformsCustom).value_or(QByteArray());
        s.update(TransformService::conciseID(), [](Transform& t) { t.name = QStringLiteral("Changed"); });
        QCOMPARE(s.transform(TransformService::conciseID())->name, QStringLiteral("Concise"));
        QCOMPARE(f.defaults->dataValue(SettingsKeys::transformsCustom).value_or(QByteArray()), before);
        // Updating a built-in is ignored silently, whereas deleting one, further down, is ignored
        // with a log line.
        QVERIFY(log.lines().isEmpty());

        const Transform mine = s.add(QStringLiteral("mine"), QString(), QString(), ctrlAltK);
        // Taken after add(), which already registered the hotkey. From here a glyph change must
        // add nothing and a new binding exactly one.
        const int registered = f.hotkeys.registrations.size();
        s.update(mine.id, [](Transform& t) { t.glyph = QStringLiteral("star"); });
        QCOMPARE(s.transform(mine.id)->glyph, QStringLiteral("star"));
        QCOMPARE(f.hotkeys.registrations.size(), registered);
        s.update(mine.id, [](Transform& t) { t.hotkey = ctrlAltJ; });
        QCOMPARE(f.hotkeys.registrations.size(), registered + 1);
        QCOMPARE(f.hotkeys.registrations.last().binding, std::optional(ctrlAltJ));

        // Drops the line logged by add(), so that the whole log can be compared with the single
        // line expected from the delete.
        log.reset();
        s.deleteTransform(TransformService::conciseID());
        QCOMPARE(log.lines(),
            QStringList { "delete(): built-in id " + uppercaseUuid(TransformService::conciseID()) + " ignored" });
        s.deleteTransform(mine.id);
        QCOMPARE(s.transforms().size(), 6);
        // Deleting a transform releases its hotkey the same way as clearing it: a registration
        // with its id and no binding.
        QCOMPARE(f.hotkeys.registrations.last().id, mine.id);
        QVERIFY(!f.hotkeys.registrations.last().binding);
        QCOMPARE(log.lines().last(), "Transform deleted: " + uppercaseUuid(mine.id));
    }

    void hotkeyPressReachesTheAction()
    {
        Fixture f;
        f.make();
        f.service->setHotkey(TransformService::conciseID(), ctrlAltK);
        QList<QUuid> ran;
        QVERIFY(f.hotkeys.press(TransformService::conciseID())); // before wireUp: nothing
        QVERIFY(ran.isEmpty());

        // Forgets the registration made by setHotkey(), so the count that follows belongs to
        // wireUp() alone.
        f.hotkeys.registrations.clear();
        f.service->wireUp([&](const QUuid& id) { ran.append(id); });
        QCOMPARE(f.hotkeys.registrations.size(), 1); // only transforms that have a hotkey
        QVERIFY(f.hotkeys.press(TransformService::conciseID()));
        QCOMPARE(ran, QList<QUuid> { TransformService::conciseID() });

        f.service.reset(); // the catalogue is gone: a press does nothing
        // The fake outlives the service and still accepts the press, so whatever it was handed
        // must not reach into the destroyed object. The count stays at 1 from the earlier press.
        QVERIFY(f.hotkeys.press(TransformService::conciseID()));
        QCOMPARE(ran.size(), 1);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_TransformService)

} // namespace TransformServiceTests

#include "tst_TransformService.moc"

/*
 * Checks RebindRules against a real HotkeyService and TransformService, set up over a temporary
 * store with fake global hotkeys and event taps. Data rows name their target by a string, which
 * Services::target resolves, because the transforms' ids exist only once they have been added.
 * conflictLabel is asked who already holds a combination, currentBinding reads what a target has,
 * and applyRebind is judged by reading currentBinding again afterwards. Each row builds its own
 * Services, so the starting bindings are the same every time.
 */
#include "Assistant/TransformService.h"
#include "Config/UserDefaults.h"
#include "Hotkeys/HotkeyService.h"
#include "Views/Modals/RebindRules.h"

#include "support/FakeGlobalHotkeys.h"
#include "support/FakeKeyEventTap.h"
#include "support/FakeTransformHotkeys.h"
#include "support/TestEntry.h"

#include <QTest>

namespace RebindRulesTests {

using namespace quorvik;
using namespace quorvik::test;
using Kind = RebindTarget::Kind;

namespace {

constexpr std::uint32_t ctrl = HotkeyBinding::controlMask;
constexpr std::uint32_t alt = HotkeyBinding::optionMask;
constexpr std::uint32_t shift = HotkeyBinding::shiftMask;
constexpr std::uint32_t super = HotkeyBinding::commandMask;

// Both services over a temporary store: Ask on Ctrl+Alt+A, two custom transforms that
// share Alt+Super+K (the first one "Notes"), the built-ins without hotkeys.
struct Services {
    // The member order matters: the services below take the store and the transform hotkeys by
    // reference, and members are destroyed from last to first, so both outlive their users.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    // Not owned: it points at the fake that the hotkey service takes over, and is valid while that
    // service lives.
    FakeGlobalHotkeys* global = nullptr;
    std::unique_ptr<HotkeyService> hotkeys;
    FakeTransformHotkeys transformHotkeys;
    std::unique_ptr<TransformService> transforms;
    QUuid notes;
    QUuid memo;

    Services()
    {
        auto g = std::make_unique<FakeGlobalHotkeys>();
        // Read before the move below, which leaves g empty.
        global = g.get();
        hotkeys = std::make_unique<HotkeyService>(*defaults, std::move(g),
            std::make_unique<AskHotkeyListener>(std::make_unique<FakeKeyEventTap>()),
            std::make_unique<BareModifierListener>(std::make_unique<FakeKeyEventTap>()));
        hotkeys->updateAskBinding({ 0, ctrl | alt });
        transforms = std::make_unique<TransformService>(transformHotkeys, *defaults);
        // Added before Memo, and the order counts: when both hold the same key, the first match
        // other than the edited target is the one named.
        notes = transforms
                    ->add(QStringLiteral("Notes"), QStringLiteral("d"), QStringLiteral("p"),
                        HotkeyBinding { 40, alt | super })
                    .id;
        memo = transforms
                   ->add(QStringLiteral("Memo"), QStringLiteral("d"), QStringLiteral("p"),
                       HotkeyBinding { 40, alt | super })
                   .id;
    }
    // The rules get plain pointers to the services, so a RebindRules must not be used after this
    // object is gone.
    RebindRules rules() const { return RebindRules(hotkeys.get(), transforms.get()); }
    RebindTarget target(const QString& name) const
    {
        if (name == QLatin1String("notes"))
            return RebindTarget::transformHotkey(notes, QStringLiteral("Notes"));
        if (name == QLatin1String("memo"))
            return RebindTarget::transformHotkey(memo, QStringLiteral("Memo"));
        if (name == QLatin1String("record"))
            return RebindTarget::record();
        if (name == QLatin1String("rewrite"))
            return RebindTarget::rewrite();
        if (name == QLatin1String("cancel"))
            return RebindTarget::cancel();
        if (name == QLatin1String("privatePaste"))
            return RebindTarget::privatePaste();
        // A name that matches none above means Ask.
        return RebindTarget::ask();
    }
};

} // namespace

class tst_RebindRules : public QObject {
    Q_OBJECT

private slots:
    void conflict_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("label"); // "" for none

        // The built-in shortcuts are compared for every kind of target; the rows vary it between
        // Record, Ask and a transform.
        QTest::newRow("Ctrl+C") << "record" << 8 << int(ctrl) << "System Copy";
        QTest::newRow("Ctrl+B") << "record" << 11 << int(ctrl) << "Quorvik Toggle Sidebar";
        QTest::newRow("Ctrl+Up") << "ask" << 126 << int(ctrl) << "Quorvik Previous Sidebar Item";
        QTest::newRow("Super+H") << "notes" << 4 << int(super) << "System Hide Quorvik";
        QTest::newRow("the terminal paste key") << "record" << 9 << int(ctrl | shift) << "System Paste";
        QTest::newRow("the terminal copy key") << "notes" << 8 << int(ctrl | shift) << "System Copy";
        // A target's own hotkey is no conflict: the same combination is named when Record is
        // edited and free when Ask is.
        QTest::newRow("the Ask binding while editing Record") << "record" << 0 << int(ctrl | alt) << "Ask anything";
        QTest::newRow("the Ask binding while editing Ask") << "ask" << 0 << int(ctrl | alt) << "";
        // The constructor sets no record or cancel binding, so this row and the next depend on the
        // ones the hotkey service starts with: key 49 with Super and Shift, and key 53 alone.
        QTest::newRow("the record binding from a transform") << "notes" << 49 << int(super | shift) << "Record";
        QTest::newRow("Escape is the cancel key") << "privatePaste" << 53 << 0 << "Cancel recording";
        QTest::newRow("two transforms share a key: the first is named")
            << "record" << 40 << int(alt | super) << "Notes";
        // Notes skips itself and goes on to the next holder of { 40, alt | super }, which is Memo.
        QTest::newRow("a transform's own key, shared with the next") << "notes" << 40 << int(alt | super) << "Memo";
        QTest::newRow("free") << "record" << 40 << int(ctrl | alt | shift) << "";
        // A combination that cannot be a hotkey has no conflict to report; refusing it is left to
        // other checks.
        QTest::newRow("Caps Lock is no binding") << "record" << 57 << int(ctrl) << "";
        QTest::newRow("fn with Super is no binding") << "ask" << 8 << int(super | HotkeyBinding::functionFlag) << "";
        // The rewrite binding is unset here and reads as { 0xFFFF, 0 }, the same as this draft.
        // Two unset bindings must not count as a clash.
        QTest::newRow("no rewrite binding is compared") << "record" << 0xFFFF << 0 << "";
    }
    void conflict()
    {
        QFETCH(QString, target);
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(QString, label);

        Services s;
        const std::optional<QString> found
            = s.rules().conflictLabel(s.target(target), { std::uint16_t(keyCode), std::uint32_t(modifiers) });
        // No conflict is folded into an empty string, which is how the rows write it.
        QCOMPARE(found.value_or(QString()), label);
    }

    // A standard shortcut that already is the target's binding is the user's to keep;
    // the other hotkeys are still compared.
    void ownBindingSkipsTheStandardShortcuts()
    {
        Services s;
        s.hotkeys->updatePrivatePasteBinding({ 8, ctrl });
        QCOMPARE(s.rules().conflictLabel(RebindTarget::privatePaste(), { 8, ctrl }), std::nullopt);
        // Private paste holds this combination as well by now, but the standard shortcut is found
        // first and gives the label.
        QCOMPARE(s.rules().conflictLabel(RebindTarget::record(), { 8, ctrl }), QStringLiteral("System Copy"));
        s.hotkeys->updateRewriteBinding(HotkeyBinding { 8, ctrl });
        // With the standard shortcut skipped for its owner, the search still reaches the rewrite
        // binding that now shares { 8, ctrl }.
        QCOMPARE(
            s.rules().conflictLabel(RebindTarget::privatePaste(), { 8, ctrl }), QStringLiteral("Rewrite selection"));
    }

    void currentBindingAndAllowances()
    {
        Services s;
        const RebindRules rules = s.rules();
        QCOMPARE(rules.currentBinding(RebindTarget::rewrite()), (HotkeyBinding { 0xFFFF, 0 }));
        QCOMPARE(rules.currentBinding(RebindTarget::ask()), (HotkeyBinding { 0, ctrl | alt }));
        QCOMPARE(rules.currentBinding(s.target("notes")), (HotkeyBinding { 40, alt | super }));
        // An id that no transform has reads as unset instead of failing.
        QCOMPARE(rules.currentBinding(RebindTarget::transformHotkey(QUuid::createUuid(), QStringLiteral("Gone"))),
            (HotkeyBinding { 0xFFFF, 0 }));
        for (const char* literal : { "record", "privatePaste", "rewrite", "cancel", "ask", "notes" }) {
            const QString name = QString::fromLatin1(literal);
            const RebindTarget target = s.target(name);
            // The allowances depend on the target alone, with no service involved. Record alone
            // takes a bare modifier, Ask alone takes fn, and the transform alone demands Alt.
            QCOMPARE(RebindRules::allowsBareModifier(target), name == QLatin1String("record"));
            QCOMPARE(RebindRules::allowsFunctionModifier(target), name == QLatin1String("ask"));
            QCOMPARE(RebindRules::requiredModifiers(target), name == QLatin1String("notes") ? alt : 0u);
        }
    }

    // The transform guard: no bare modifier, no fn, nothing invalid reaches the
    // transforms; the hotkey service applies its own rules.
    void applyRebind_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("stored");

        QTest::newRow("transform: Alt+Super+J") << "notes" << 38 << int(alt | super) << true;
        // The same fn and key 49 is stored for Ask further down, so the refusal comes from the
        // target and not from the combination.
        QTest::newRow("transform: fn+Space") << "notes" << 49 << int(HotkeyBinding::functionFlag) << false;
        QTest::newRow("transform: bare Right Super") << "notes" << 54 << 0 << false;
        QTest::newRow("transform: unset") << "notes" << 0xFFFF << 0 << false;
        // Key 54 alone is kept for Record, but refused for the transform above and for cancel
        // below.
        QTest::newRow("record: bare Right Super") << "record" << 54 << 0 << true;
        QTest::newRow("Ask: Right Ctrl+Space") << "ask" << 49 << int(HotkeyBinding::functionFlag) << true;
        QTest::newRow("cancel: bare Right Super") << "cancel" << 54 << 0 << false;
        QTest::newRow("rewrite: Ctrl+Alt+R") << "rewrite" << 15 << int(ctrl | alt) << true;
    }
    void applyRebind()
    {
        QFETCH(QString, target);
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(bool, stored);

        Services s;
        const RebindTarget t = s.target(target);
        // Has to be read before the rebind, since a refused one must leave exactly this value in
        // place.
        const HotkeyBinding before = s.rules().currentBinding(t);
        const HotkeyBinding wanted { std::uint16_t(keyCode), std::uint32_t(modifiers) };
        s.rules().applyRebind(t, wanted);
        // In no row does the wanted binding equal the starting one, so stored and refused cannot
        // be confused: fn with key 49 on Notes must still read { 40, alt | super }.
        QCOMPARE(s.rules().currentBinding(t), stored ? wanted : before);
    }
};

QUORVIK_TEST_MAIN(tst_RebindRules)

} // namespace RebindRulesTests

#include "tst_RebindRules.moc"

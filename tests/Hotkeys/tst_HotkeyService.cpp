/*
 * Drives a HotkeyService whose global hotkeys, key taps and clock are test doubles, and checks
 * where each binding is routed. Ordinary combinations become numbered global hotkeys, with low
 * fixed numbers for the built-in actions and numbers from 10000 up for transforms; the Ask chord
 * and a bare fn record key go to the Ask listener, and a bare Option record key goes to the
 * bare-modifier listener. Harness builds the service and notes each callback by name; takeFired()
 * runs queued deliveries, then returns and empties that list. Stored bindings must be written
 * before make(), because the service loads them while it is built.
 */
#include "Config/UserDefaults.h"
#include "Hotkeys/HotkeyService.h"
#include "Hotkeys/KeyboardLayout.h"
#include "support/FakeGlobalHotkeys.h"
#include "support/FakeKeyEventTap.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QtTest>

#include <map>

namespace HotkeyServiceTests {

using namespace quorvik;
using namespace std::chrono_literals;
using quorvik::test::FakeGlobalHotkeys;
using quorvik::test::FakeKeyEventTap;
using quorvik::test::LogCapture;
using Kind = KeyEventTap::Kind;
namespace F = KeyEventFlags;

namespace {

// Fixed ids make the log lines predictable. Their first two characters differ, and
// transformWireIDs uses those as short names.
const QUuid transformA { "AAAAAAAA-0000-0000-0000-000000000001" };
const QUuid transformB { "BBBBBBBB-0000-0000-0000-000000000002" };
const QUuid transformC { "CCCCCCCC-0000-0000-0000-000000000003" };

// Letters where a US keyboard has them.
class UsLetters : public KeyboardLayout {
public:
    // An unlisted key gives an empty string and not an empty optional: the layout does answer, but
    // has no character for that key.
    std::optional<QString> characterForKey(std::uint16_t keyCode) const override
    {
        static const std::map<std::uint16_t, QString> letters { { 0, "a" }, { 1, "s" }, { 2, "d" }, { 9, "v" },
            { 11, "b" }, { 13, "w" }, { 15, "r" }, { 40, "k" } };
        const auto it = letters.find(keyCode);
        return it == letters.end() ? QString() : it->second;
    }
};

// Uses HotkeyBinding's own encoder, so the stored test data follows whatever format the service
// reads and writes.
QByteArray json(std::uint16_t keyCode, std::uint32_t modifiers)
{
    return HotkeyBinding { keyCode, modifiers }.toJson();
}

// The service with fake hotkeys and listeners on fake taps, a clock the test moves,
// and every callback noting its name.
struct Harness {
    // Declared before service and therefore destroyed after it, as the service is handed a
    // reference to these settings.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    // The three fakes are handed over to the service in make(), so these pointers are null before
    // that and depend on the service afterwards.
    FakeGlobalHotkeys* global = nullptr;
    FakeKeyEventTap* askTap = nullptr;
    FakeKeyEventTap* bareTap = nullptr;
    // The service reads the time through a lambda that returns this member, so a test moves time
    // by changing it. That lambda and the callbacks capture this, so a Harness has to stay where
    // it was built.
    ContinuousInstant now { 1000s };
    std::unique_ptr<HotkeyService> service;
    QStringList fired;

    // Builds the service and connects the callbacks but registers no hotkeys, which leaves tests
    // free to act before registerHotkeys(). Each raw pointer is taken before its owner is moved
    // away.
    void make()
    {
        auto g = std::make_unique<FakeGlobalHotkeys>();
        global = g.get();
        auto at = std::make_unique<FakeKeyEventTap>();
        askTap = at.get();
        auto bt = std::make_unique<FakeKeyEventTap>();
        bareTap = bt.get();
        service = std::make_unique<HotkeyService>(*defaults, std::move(g),
            std::make_unique<AskHotkeyListener>(std::move(at)), std::make_unique<BareModifierListener>(std::move(bt)),
            [this] { return now; });
        service->onToggleRecord = [this] { fired << "record+"; };
        service->onToggleRecordReleased = [this] { fired << "record-"; };
        service->onPrivatePaste = [this] { fired << "paste"; };
        service->onCancelRecord = [this] { fired << "cancel"; };
        service->onRewriteSelection = [this] { fired << "rewrite"; };
        service->onBeginAsk = [this] { fired << "begin"; };
        service->onSubmitAsk = [this] { fired << "submit"; };
    }

    // What the callbacks did since the last call, once queued deliveries ran.
    QString takeFired()
    {
        // Listener callbacks come through the event loop. Without this call, a begin sent through
        // askTap would turn up in some later takeFired() or not at all.
        QCoreApplication::processEvents();
        const QString out = fired.join(' ');
        fired.clear();
        return out;
    }
};

// Gives a missing binding a text too, so rows can expect "unbound" in the same column as a
// shortcut.
QString describe(std::optional<HotkeyBinding> b)
{
    return b ? b->displayString() : QStringLiteral("unbound");
}

} // namespace

class tst_HotkeyService : public QObject {
    Q_OBJECT
private slots:
    // Letters in expected texts such as "Shift+Super+V" come from this layout, so it has to be in
    // place before the first service is built.
    void initTestCase() { KeyboardLayout::setCurrent(std::make_shared<UsLetters>()); }
    void cleanupTestCase() { KeyboardLayout::setCurrent(nullptr); }
    void loadingAppliesOrRemovesStoredBindings_data();
    void loadingAppliesOrRemovesStoredBindings();
    void defaultsRegisterRecordAndPrivatePaste();
    void recordKeyGoesWhereItsKindBelongs();
    void dispatch_data();
    void dispatch();
    void askChordBelongsToTheListener();
    void askBeginIsDebounced_data();
    void askBeginIsDebounced();
    void askChordOverTheRecordKey_data();
    void askChordOverTheRecordKey();
    void registeringTwiceOnlyLogs();
    void earlierCancelOrTransformDoesNotCountAsRegistered();
    void cancelHotkeyOnlyDuringACapture();
    void refusedRegistrationIsLoggedAndTheRestWork();
    void updates_data();
    void updates();
    void aRefusedUpdateSaysWhy_data();
    void aRefusedUpdateSaysWhy();
    void keyCaptureLiftsGrabsAndSilencesRecord();
    void captureSuppressionHoldsWhileAnyHolderDoes();
    void accessibilityGrantRebuildsListeners();
    void transformWireIDs();
    void transformRebindRejectAndRefusal();
};

void tst_HotkeyService::loadingAppliesOrRemovesStoredBindings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("binding"); // the binding in force afterwards
    QTest::addColumn<bool>("kept");

    const QString fnSpace = "Right Ctrl+Space";
    // For Ask, a stored binding that can't be used or can't be decoded is deleted, and fn+Space
    // applies. A value of the wrong type, the string in the fourth row, is ignored but stays
    // stored.
    QTest::newRow("ask: bare modifier") << "hotkey.ask" << QVariant(json(54, 0)) << fnSpace << false;
    QTest::newRow("ask: caps lock") << "hotkey.ask" << QVariant(json(57, 0x100)) << fnSpace << false;
    QTest::newRow("ask: not a binding") << "hotkey.ask" << QVariant(QByteArray("{\"keyCode\":1}")) << fnSpace << false;
    QTest::newRow("ask: not a data value") << "hotkey.ask" << QVariant(QString("x")) << fnSpace << true;
    QTest::newRow("ask: fn chord") << "hotkey.ask" << QVariant(json(0, 0x10000)) << "Right Ctrl+A" << true;
    // Private paste deletes a bare modifier and an fn combination, but leaves the unusable caps
    // lock binding in storage. The default applies in all three cases.
    QTest::newRow("paste: right command alone")
        << "hotkey.privatePaste" << QVariant(json(54, 0)) << "Shift+Super+V" << false;
    QTest::newRow("paste: fn flag") << "hotkey.privatePaste" << QVariant(json(9, 0x10000)) << "Shift+Super+V" << false;
    QTest::newRow("paste: caps lock kept")
        << "hotkey.privatePaste" << QVariant(json(57, 0x100)) << "Shift+Super+V" << true;
    QTest::newRow("paste: applied") << "hotkey.privatePaste" << QVariant(json(9, 0x1800)) << "Ctrl+Alt+V" << true;
    // Record accepts fn as the key itself but not as a flag on another key. The unusable value
    // stays stored while the default is in force.
    QTest::newRow("record: bare fn") << "hotkey.record" << QVariant(json(63, 0)) << "Right Ctrl" << true;
    QTest::newRow("record: fn flag kept, default")
        << "hotkey.record" << QVariant(json(15, 0x10000)) << "Shift+Super+Space" << true;
    QTest::newRow("rewrite: applied") << "hotkey.rewrite" << QVariant(json(15, 0x1100)) << "Ctrl+Super+R" << true;
    // Rewrite has no default, so an unusable value leaves it unbound. Cancel falls back to Esc.
    QTest::newRow("rewrite: bare kept, unbound") << "hotkey.rewrite" << QVariant(json(58, 0)) << "unbound" << true;
    QTest::newRow("cancel: bare kept, default") << "hotkey.cancel" << QVariant(json(59, 0)) << "Esc" << true;
}

void tst_HotkeyService::loadingAppliesOrRemovesStoredBindings()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, binding);
    QFETCH(bool, kept);

    Harness h;
    // The value must be stored before make(), and log capture must begin before it as well:
    // loading is expected to stay silent even when it deletes a value.
    h.defaults->setValue(key, stored);
    const LogCapture log(QStringLiteral("hotkey"));
    h.make();

    const HotkeyService& s = *h.service;
    const QMap<QString, QString> inForce { { "hotkey.record", describe(s.recordBinding()) },
        { "hotkey.privatePaste", describe(s.privatePasteBinding()) },
        { "hotkey.rewrite", describe(s.rewriteBinding()) }, { "hotkey.cancel", describe(s.cancelBinding()) },
        { "hotkey.ask", describe(s.askBinding()) } };
    QCOMPARE(inForce.value(key), binding);
    QCOMPARE(h.defaults->contains(key), kept);
    QVERIFY(log.lines().isEmpty());
}

void tst_HotkeyService::defaultsRegisterRecordAndPrivatePaste()
{
    Harness h;
    h.make();
    const LogCapture log(QStringLiteral("hotkey"));
    h.service->registerHotkeys();

    // 1 is record and 2 is private paste. Rewrite is unbound, cancel is registered just for a
    // capture, and Ask's chord is on the tap, so none of them appears.
    QCOMPARE(h.global->ids(), (QList<std::uint32_t> { 1, 2 }));
    QCOMPARE(h.global->registrationOf(1)->keyCode, 49);
    QCOMPARE(h.global->registrationOf(1)->modifiers, 0x300u);
    QVERIFY(log.lines().contains("Hotkeys registered (2 fixed, 0 transform) — record=Shift+Super+Space "
                                 "paste=Shift+Super+V rewrite=unbound ask=Right Ctrl+Space"));
    // fn+Space is the Ask listener's: it grabs it, and the display keeps those keys.
    QCOMPARE(h.askTap->startCount, 1);
    const auto askGrabs = AskHotkeyListener::grabsFor(AskChordSpec::fnKey(49), false);
    QCOMPARE(h.askTap->grabs, askGrabs);
    // The grabs on the tap and the keys reserved on the global side must be the same list, or the
    // two mechanisms could compete for the chord.
    QCOMPARE(h.global->reserved, askGrabs);

    h.askTap->send(Kind::flagsChanged, 63, F::function);
    QVERIFY(h.askTap->send(Kind::keyDown, 49, F::function));
    QCOMPARE(h.takeFired(), "begin");
}

void tst_HotkeyService::recordKeyGoesWhereItsKindBelongs()
{
    // bare fn: the Ask listener reports it
    {
        Harness h;
        h.defaults->setValue("hotkey.record", json(63, 0));
        h.make();
        h.service->registerHotkeys();
        // Record's number 1 is missing: a bare modifier can't be an ordinary global hotkey, so the
        // Ask listener, which watches fn anyway, reports both edges.
        QCOMPARE(h.global->ids(), (QList<std::uint32_t> { 2 }));
        QCOMPARE(h.bareTap->startCount, 0);
        QVERIFY(h.askTap->send(Kind::flagsChanged, 63, F::function));
        QVERIFY(h.askTap->send(Kind::flagsChanged, 63, 0));
        QCOMPARE(h.takeFired(), "record+ record-");
    }
    // a bare Option key: the bare-modifier listener watches it
    {
        Harness h;
        // Key 61 is the right Option key. Other than fn, it gets the bare-modifier listener, and
        // private paste is the one fixed hotkey left in the count.
        h.defaults->setValue("hotkey.record", json(61, 0));
        h.make();
        const LogCapture log(QStringLiteral("hotkey"));
        h.service->registerHotkeys();
        QCOMPARE(h.global->ids(), (QList<std::uint32_t> { 2 }));
        QCOMPARE(h.bareTap->startCount, 1);
        QVERIFY(log.matching("Hotkeys registered (1 fixed").size() == 1);
        QVERIFY(h.bareTap->send(Kind::flagsChanged, 61, F::option | F::rightOption));
        QVERIFY(h.bareTap->send(Kind::flagsChanged, 61, 0));
        QCOMPARE(h.takeFired(), "record+ record-");
        // and back to an ordinary key: the listener stops, the hotkey is registered
        h.service->updateRecordBinding({ 49, 0x1800 });
        QCOMPARE(h.bareTap->status(), KeyEventTap::Status::stopped);
        QCOMPARE(h.global->ids(), (QList<std::uint32_t> { 1, 2 }));
    }
}

void tst_HotkeyService::dispatch_data()
{
    QTest::addColumn<uint>("id");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<QString>("fired");
    QTest::addColumn<QString>("logged");

    // The expected text names the binding and the action. For record, both press and release
    // matter and each has its own line.
    QTest::newRow("record press") << 1u << true << "record+"
                                  << "Shift+Super+Space pressed (toggle record)";
    QTest::newRow("record release") << 1u << false << "record-"
                                    << "Shift+Super+Space released (toggle record)";
    QTest::newRow("private paste") << 2u << true << "paste"
                                   << "Shift+Super+V pressed (private paste)";
    // Releases of 2, 4 and 5 neither fire nor log, so a callback can't run twice for one
    // keystroke.
    QTest::newRow("private paste release") << 2u << false << ""
                                           << "";
    // Numbers 3, 4 and 5 have no registration in this test and are still dispatched: routing goes
    // by the number alone.
    QTest::newRow("cancel") << 3u << true << "cancel"
                            << "Esc pressed (cancel record)";
    QTest::newRow("rewrite") << 4u << true << "rewrite"
                             << "Rewrite-selection hotkey pressed";
    QTest::newRow("rewrite release") << 4u << false << ""
                                     << "";
    QTest::newRow("ask") << 5u << true << "begin"
                         << "Right Ctrl+Space pressed (Ask anything)";
    QTest::newRow("ask release") << 5u << false << ""
                                 << "";
    QTest::newRow("never registered") << 7u << true << ""
                                      << "Unknown hotkey id received: 7";
    // 10005 is in the range used for transforms, but no transform was registered under it. A press
    // is logged as unknown, while its release is dropped silently.
    QTest::newRow("unknown wire id") << 10005u << true << ""
                                     << "Unknown hotkey id received: 10005";
    QTest::newRow("unknown release") << 10005u << false << ""
                                     << "";
}

void tst_HotkeyService::dispatch()
{
    QFETCH(uint, id);
    QFETCH(bool, pressed);
    Harness h;
    h.make();
    h.service->registerHotkeys();
    // Capture starts after registerHotkeys(), so its log lines stay out of the comparison.
    const LogCapture log(QStringLiteral("hotkey"));
    h.global->send(id, pressed);
    QTEST(h.takeFired(), "fired");
    QTEST(log.lines().join('\n'), "logged");
}

void tst_HotkeyService::askChordBelongsToTheListener()
{
    Harness h;
    h.make();
    h.service->registerHotkeys();
    h.service->updateAskBinding({ 40, 0x300 }); // Command-Shift-K
    // Ask gets no global hotkey 5 even though this chord has no fn. Its grab is on the tap,
    // matched exactly, and reserved on the global side.
    QVERIFY(!h.global->ids().contains(5));
    const KeyEventTap::Grab chord { 40, 0x300, KeyEventTap::Grab::Match::exactly };
    QVERIFY(h.askTap->grabs.contains(chord));
    QVERIFY(h.global->reserved.contains(chord));

    // The modifiers go down one by one and the flags grow with them, so the full Command-Shift
    // mask is there when key 40 arrives.
    h.askTap->send(Kind::flagsChanged, 55, F::command | F::leftCommand);
    h.askTap->send(Kind::flagsChanged, 56, F::command | F::leftCommand | F::shift | F::leftShift);
    QVERIFY(h.askTap->send(Kind::keyDown, 40, F::command | F::leftCommand | F::shift | F::leftShift));
    QCOMPARE(h.takeFired(), "begin");
}

void tst_HotkeyService::askBeginIsDebounced_data()
{
    QTest::addColumn<int>("apartMs");
    QTest::addColumn<QString>("fired");
    // The two rows lie on either side of the limit: 30 ms is swallowed as a bounce, 60 ms counts
    // as a second Ask. The exact limit isn't pinned down.
    QTest::newRow("30 ms apart") << 30 << "begin";
    QTest::newRow("60 ms apart") << 60 << "begin begin";
}

void tst_HotkeyService::askBeginIsDebounced()
{
    QFETCH(int, apartMs);
    Harness h;
    h.make();
    h.service->registerHotkeys();
    // Both routes share the debounce: the listener's chord, then a number-5 event.
    h.askTap->send(Kind::flagsChanged, 63, F::function);
    h.askTap->send(Kind::keyDown, 49, F::function);
    // The first begin is delivered before the clock moves. If it were still queued, both could see
    // the later time and the distance between them would be lost.
    QCoreApplication::processEvents();
    h.now += std::chrono::milliseconds(apartMs);
    h.global->send(5, true);
    QTEST(h.takeFired(), "fired");
}

// The record key is the bare fn key (Right Ctrl here) and Ask is fn+Space: the chord's
// modifier is the record key. Keys: "fn+"/"fn-", "space+"/"space-"; "reset" is the
// pipeline turning the Ask down (a dictation with speech goes on) or ending it.
void tst_HotkeyService::askChordOverTheRecordKey_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("fired");
    QTest::newRow("press, release") << "fn+ fn-"
                                    << "record+ record-";
    // record+ has already gone out when Space arrives and can't be taken back. What changes is the
    // release: after begin, fn- produces no record-.
    QTest::newRow("press, Space, release: the press became the Ask") << "fn+ space+ space- fn-"
                                                                     << "record+ begin";
    QTest::newRow("press, Space, release before Space's") << "fn+ space+ fn- space-"
                                                          << "record+ begin";
    // The reset hands the held fn key back to record, so the dictation that is still running gets
    // its record-. Without the reset, the row above shows no release.
    QTest::newRow("press, Space turned down, release: the dictation hears its release") << "fn+ space+ reset space- fn-"
                                                                                        << "record+ begin record-";
    QTest::newRow("press, release, Space alone: no chord") << "fn+ fn- space+ space-"
                                                           << "record+ record-";
    // After a chord, the next fn tap is a submit and nothing else: it adds neither record+ nor
    // record-.
    QTest::newRow("chord, then a tap submits") << "fn+ space+ space- fn- fn+ fn-"
                                               << "record+ begin submit";
    // Here the Ask has ended before the second tap, so the tap is an ordinary recording again.
    QTest::newRow("chord ended, the next press records") << "fn+ space+ space- fn- reset fn+ fn-"
                                                         << "record+ begin record+ record-";
}

void tst_HotkeyService::askChordOverTheRecordKey()
{
    QFETCH(QString, keys);
    Harness h;
    h.defaults->setValue("hotkey.record", json(63, 0));
    h.make();
    h.service->registerHotkeys();
    std::uint64_t flags = 0;
    for (const QString& key : keys.split(' ')) {
        if (key == "reset") {
            h.service->resetAskGesture();
        } else if (key.startsWith("fn")) {
            // fn is the sole modifier in these scripts, so the flags are either its bit or 0. A
            // Space after "fn-" is therefore sent with no modifier and makes no chord.
            flags = key.endsWith('+') ? F::function : 0;
            // fn is the record key, so each of its edges must be swallowed, however the gesture
            // turns out. For Space the answer depends on the row and isn't checked.
            QVERIFY(h.askTap->send(Kind::flagsChanged, 63, flags));
        } else {
            h.askTap->send(key.endsWith('+') ? Kind::keyDown : Kind::keyUp, 49, flags);
        }
        // Delivering after each key lets the service act on one event before the next key or a
        // reset arrives.
        QCoreApplication::processEvents();
    }
    QTEST(h.takeFired(), "fired");
}

void tst_HotkeyService::registeringTwiceOnlyLogs()
{
    Harness h;
    h.make();
    h.service->registerHotkeys();
    // Comparing attempts exposes a second round of registration even if the resulting numbers came
    // out the same.
    const int attempts = h.global->attempts;
    const LogCapture log(QStringLiteral("hotkey"));
    h.service->registerHotkeys();
    QCOMPARE(log.lines(), QStringList { "Hotkeys already registered; skipping" });
    QCOMPARE(h.global->attempts, attempts);
    QCOMPARE(h.askTap->startCount, 1);
}

void tst_HotkeyService::earlierCancelOrTransformDoesNotCountAsRegistered()
{
    Harness h;
    h.make();
    // These two calls take effect at once but must not make isRegistered() true. Otherwise
    // registerHotkeys() would skip, leaving record, private paste and the Ask listener
    // unregistered.
    h.service->registerCancelHotkey();
    h.service->registerTransformHotkey(transformA, HotkeyBinding { 0, 0x1800 }, [](const QUuid&) {});
    QCOMPARE(h.global->ids(), (QList<std::uint32_t> { 3, 10000 }));
    QVERIFY(!h.service->isRegistered());

    const LogCapture log(QStringLiteral("hotkey"));
    h.service->registerHotkeys();
    QVERIFY(h.service->isRegistered());
    QCOMPARE(h.askTap->startCount, 1);
    // The transform keeps its one registration.
    QCOMPARE(h.global->ids(), (QList<std::uint32_t> { 3, 10000, 1, 2 }));
    // The two fixed hotkeys are record and private paste. Cancel is registered as number 3 but
    // isn't part of that count.
    QCOMPARE(log.matching("Hotkeys registered (2 fixed, 1 transform)").size(), 1);
}

void tst_HotkeyService::cancelHotkeyOnlyDuringACapture()
{
    Harness h;
    h.make();
    h.service->registerHotkeys();
    QVERIFY(!h.global->ids().contains(3));

    LogCapture log(QStringLiteral("hotkey"));
    // Unregistering a cancel hotkey that isn't there is silent, whereas registering it a second
    // time below logs that it was skipped.
    h.service->unregisterCancelHotkey();
    QVERIFY(log.lines().isEmpty());

    h.service->registerCancelHotkey();
    h.service->registerCancelHotkey();
    QCOMPARE(
        log.lines(), (QStringList { "Cancel hotkey (Esc) registered", "Cancel hotkey already registered; skipping" }));
    QCOMPARE(h.global->ids().count(3), 1);
    // press() names a key and modifiers, not a number, so this also shows that Esc is the key
    // behind number 3.
    QVERIFY(h.global->press(53, 0));
    QCOMPARE(h.takeFired(), "cancel");

    // A new cancel binding during the capture takes over at once, alone.
    log.reset();
    const int attempts = h.global->attempts;
    h.service->updateCancelBinding({ 13, 0x1000 }); // Ctrl+W
    // Both lines name Ctrl+W, as the new binding is already stored in the service when the old
    // hotkey is removed. One additional attempt means that no other hotkey was registered again.
    QCOMPARE(log.lines(), (QStringList { "Cancel hotkey (Ctrl+W) unregistered", "Cancel hotkey (Ctrl+W) registered" }));
    QCOMPARE(h.global->attempts, attempts + 1);
    QCOMPARE(h.global->registrationOf(3)->keyCode, 13);
    QCOMPARE(h.defaults->dataValue("hotkey.cancel"), json(13, 0x1000));

    // A re-registration keeps it.
    h.service->updatePrivatePasteBinding({ 9, 0x1800 });
    // Changing private paste re-registers the whole set, which has to include the cancel hotkey
    // while a capture runs.
    QVERIFY(h.global->ids().contains(3));

    h.service->unregisterCancelHotkey();
    QVERIFY(!h.global->ids().contains(3));
    // Outside a capture a new binding is only stored.
    log.reset();
    h.service->updateCancelBinding({ 53, 0 });
    QVERIFY(log.lines().isEmpty());
    QVERIFY(!h.global->ids().contains(3));
}

void tst_HotkeyService::refusedRegistrationIsLoggedAndTheRestWork()
{
    Harness h;
    h.make();
    // Key 9 with 0x300 is the default for private paste, number 2.
    h.global->refuse(9, 0x300);
    const LogCapture log(QStringLiteral("hotkey"));
    h.service->registerHotkeys();
    QCOMPARE(h.global->ids(), (QList<std::uint32_t> { 1 }));
    // One refusal gives two lines: the raw status with the number, then a readable line with the
    // shortcut and the reason.
    QCOMPARE(log.lines(LogSeverity::error),
        (QStringList { "RegisterEventHotKey failed for id=2: status=10",
            "Shift+Super+V not registered: Another program already uses this shortcut (hotkey_refused)" }));
    // The summary still appears, and its count leaves out the refused hotkey.
    QVERIFY(log.matching("Hotkeys registered (1 fixed, 0 transform)").size() == 1);
    QVERIFY(h.global->press(49, 0x300));
    QCOMPARE(h.takeFired(), "record+");
}

// `op` names the update; `stored` is the JSON stored afterwards ("" when none).
void tst_HotkeyService::updates_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<uint>("modifiers");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<std::uint32_t>>("ids");

    using Ids = QList<std::uint32_t>;
    // The ids column is the full list afterwards. Bare fn moves record to the Ask listener, so 1
    // disappears; a rejected update leaves 1 and 2 as they were.
    QTest::newRow("record: bare fn") << "record" << 63 << 0u << "" << Ids { 2 };
    QTest::newRow("record: fn+R") << "record" << 15 << 0x10000u << "Rejected invalid record binding (bare modifier key)"
                                  << Ids { 1, 2 };
    QTest::newRow("record: Ctrl+Alt+Space") << "record" << 49 << 0x1800u << "" << Ids { 1, 2 };
    QTest::newRow("paste: Command alone")
        << "paste" << 55 << 0u
        << "Rejected invalid private-paste binding (bare modifiers aren't allowed for private paste)" << Ids { 1, 2 };
    QTest::newRow("paste: fn+V") << "paste" << 9 << 0x10000u
                                 << "Rejected invalid private-paste binding (bare modifiers aren't allowed for "
                                    "private paste)"
                                 << Ids { 1, 2 };
    QTest::newRow("paste: caps lock with command")
        << "paste" << 57 << 0x100u
        << "Rejected invalid private-paste binding (bare modifiers aren't allowed for private paste)" << Ids { 1, 2 };
    // Rewrite was unbound, so accepting a binding adds number 4 to the list.
    QTest::newRow("rewrite: Ctrl+Super+R") << "rewrite" << 15 << 0x1100u << "" << Ids { 1, 2, 4 };
    QTest::newRow("rewrite: bare") << "rewrite" << 54 << 0u
                                   << "Rejected invalid rewrite binding (bare modifier or unsupported key)"
                                   << Ids { 1, 2 };
    QTest::newRow("cancel: bare") << "cancel" << 59 << 0u
                                  << "Rejected invalid cancel binding (bare modifiers aren't allowed for cancel)"
                                  << Ids { 1, 2 };
    // The binding is accepted, but the list stays the same because the chord goes to the tap; the
    // test checks the grab there.
    QTest::newRow("ask: fn+A") << "ask" << 0 << 0x10000u << "" << Ids { 1, 2 };
    QTest::newRow("ask: bare") << "ask" << 58 << 0u << "Rejected invalid Ask binding (bare modifier or unsupported key)"
                               << Ids { 1, 2 };
}

void tst_HotkeyService::updates()
{
    QFETCH(QString, op);
    QFETCH(int, keyCode);
    QFETCH(uint, modifiers);
    QFETCH(QString, error);

    Harness h;
    h.make();
    h.service->registerHotkeys();
    const HotkeyBinding binding { std::uint16_t(keyCode), modifiers };
    const QMap<QString, QString> keys { { "record", "hotkey.record" }, { "paste", "hotkey.privatePaste" },
        { "rewrite", "hotkey.rewrite" }, { "cancel", "hotkey.cancel" }, { "ask", "hotkey.ask" } };
    // The spies and the log capture are created after the first registration, so what they record
    // comes from the update under test.
    QSignalSpy recordChanged(h.service.get(), &HotkeyService::recordBindingChanged);
    QSignalSpy pasteChanged(h.service.get(), &HotkeyService::privatePasteBindingChanged);
    QSignalSpy rewriteChanged(h.service.get(), &HotkeyService::rewriteBindingChanged);
    QSignalSpy cancelChanged(h.service.get(), &HotkeyService::cancelBindingChanged);
    QSignalSpy askChanged(h.service.get(), &HotkeyService::askBindingChanged);
    const LogCapture log(QStringLiteral("hotkey"));

    if (op == "record")
        h.service->updateRecordBinding(binding);
    else if (op == "paste")
        h.service->updatePrivatePasteBinding(binding);
    else if (op == "rewrite")
        h.service->updateRewriteBinding(binding);
    else if (op == "cancel")
        h.service->updateCancelBinding(binding);
    else
        h.service->updateAskBinding(binding);

    const bool accepted = error.isEmpty();
    const int changes
        = recordChanged.size() + pasteChanged.size() + rewriteChanged.size() + cancelChanged.size() + askChanged.size();
    // The sum over all five signals has to be exactly 1 for an accepted update, so an additional
    // signal from another binding would show up too.
    QCOMPARE(changes, accepted ? 1 : 0);
    // Nothing was stored beforehand. After a rejection the key must still be absent, so a bad
    // binding can't come back at the next launch.
    QCOMPARE(h.defaults->dataValue(keys[op]), accepted ? std::optional(binding.toJson()) : std::nullopt);
    QCOMPARE(log.lines(LogSeverity::error), accepted ? QStringList() : QStringList { error });
    // An accepted update re-registers the set once, and that starts the Ask tap a second time.
    // Cancel is left out because outside a capture its new binding is merely stored.
    const bool reregistered = accepted && op != "cancel";
    QCOMPARE(log.matching("Hotkey re-registered: ").size(), reregistered ? 1 : 0);
    QCOMPARE(h.askTap->startCount, reregistered ? 2 : 1);
    QTEST(h.global->ids(), "ids");
    if (op == "ask" && accepted)
        QVERIFY(h.askTap->grabs.contains(KeyEventTap::Grab { 0, 0x10000, KeyEventTap::Grab::Match::atLeast }));
}

// What the rebind modal shows when the service turns down a binding the modal let
// through: the acceptance rule's reason, or the registration's.
void tst_HotkeyService::aRefusedUpdateSaysWhy_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<uint>("modifiers");
    QTest::addColumn<bool>("refusedByDisplay");
    QTest::addColumn<QString>("refusal"); // empty: it took

    // There are two kinds of rejection before registration is even tried: fn with a key, which is
    // kept for Ask, and a modifier key alone.
    const QString fnKept = QStringLiteral("Right Ctrl with a key is kept for Ask; choose another combination");
    const QString bare = QStringLiteral("A modifier key alone can't be used for this shortcut");
    QTest::newRow("record: taken") << "record" << 15 << 0x1800u << false << "";
    QTest::newRow("record: Right Ctrl + R") << "record" << 15 << 0x10000u << false << fnKept;
    QTest::newRow("record: another program's")
        << "record" << 15 << 0x1800u << true << "Another program already uses this shortcut";
    // The display is told to refuse this, yet the update takes: a bare modifier is watched by a
    // listener and is not registered as a global hotkey.
    QTest::newRow("record: bare Right Ctrl, no grab") << "record" << 63 << 0u << true << "";
    QTest::newRow("paste: bare Shift") << "paste" << 56 << 0u << false << bare;
    QTest::newRow("paste: Right Ctrl + V") << "paste" << 9 << 0x10000u << false << fnKept;
    QTest::newRow("paste: another program's")
        << "paste" << 9 << 0x1800u << true << "Another program already uses this shortcut";
    QTest::newRow("rewrite: bare Shift") << "rewrite" << 56 << 0u << false << bare;
    QTest::newRow("rewrite: another program's")
        << "rewrite" << 15 << 0x1800u << true << "Another program already uses this shortcut";
    QTest::newRow("cancel: bare Shift") << "cancel" << 56 << 0u << false << bare;
    QTest::newRow("ask: bare Shift") << "ask" << 56 << 0u << false << bare;
    // The same fn mask that record and private paste turn down is accepted for Ask.
    QTest::newRow("ask: Right Ctrl + A, the listener's") << "ask" << 0 << 0x10000u << false << "";
}

void tst_HotkeyService::aRefusedUpdateSaysWhy()
{
    QFETCH(QString, target);
    QFETCH(int, keyCode);
    QFETCH(uint, modifiers);
    QFETCH(bool, refusedByDisplay);
    Harness h;
    h.make();
    h.service->registerHotkeys();
    const HotkeyBinding binding { std::uint16_t(keyCode), modifiers };
    // The refusal is set up after registerHotkeys(), so it affects the update and not the first
    // registration. The fake gets the mask without the fn bit.
    if (refusedByDisplay)
        h.global->refuse(binding.keyCode, binding.carbonModifiers());
    if (target == "record")
        h.service->updateRecordBinding(binding);
    else if (target == "paste")
        h.service->updatePrivatePasteBinding(binding);
    else if (target == "rewrite")
        h.service->updateRewriteBinding(binding);
    else if (target == "cancel")
        h.service->updateCancelBinding(binding);
    else
        h.service->updateAskBinding(binding);
    // No refusal and an empty text look the same in this comparison. The check after the next
    // update is stricter and wants no value at all.
    QTEST(h.service->lastUpdateRefusal().value_or(QString()), "refusal");
    // The next change that takes clears it.
    h.service->updateRecordBinding({ 40, 0x1800 });
    QCOMPARE(h.service->lastUpdateRefusal(), std::nullopt);
}

void tst_HotkeyService::keyCaptureLiftsGrabsAndSilencesRecord()
{
    Harness h;
    h.make();
    h.service->updateRewriteBinding(HotkeyBinding { 15, 0x1100 });
    h.service->registerHotkeys();
    h.service->registerTransformHotkey(transformA, HotkeyBinding { 0, 0x1800 }, [](const QUuid&) {});
    h.service->registerCancelHotkey();
    // Record, private paste, rewrite, cancel and one transform make five.
    QCOMPARE(h.global->ids().size(), 5);

    LogCapture log(QStringLiteral("hotkey"));
    h.service->setSuppressRecordForCapture(true);
    // While a key-capture editor is open, all five hotkeys are given up, so the editor can receive
    // those combinations too.
    QVERIFY(h.global->ids().isEmpty());
    // The editor also sees the Ask chord: the listener lets it pass.
    QCOMPARE(h.askTap->grabs, AskHotkeyListener::grabsFor(AskChordSpec::fnKey(49), true));

    // What still arrives from the listeners is silenced: record and Ask.
    h.global->send(1, true);
    h.global->send(1, false);
    h.askTap->send(Kind::flagsChanged, 63, F::function);
    h.askTap->send(Kind::keyDown, 49, F::function);
    QCOMPARE(h.takeFired(), "");
    QVERIFY(log.lines().contains("Record hotkey ignored — key-capture UI is on screen"));
    // One line for the press and one for the release. Neither runs a callback.
    QCOMPARE(log.matching("Record hotkey ignored").size(), 2);

    // A capture that ends and a transform bound meanwhile are honoured on the way back.
    h.service->unregisterCancelHotkey();
    h.service->registerTransformHotkey(transformB, HotkeyBinding { 11, 0x1800 }, [](const QUuid&) {});
    // The transform is remembered but not grabbed yet, or the editor would miss that combination.
    QVERIFY(h.global->ids().isEmpty());

    log.reset();
    h.service->setSuppressRecordForCapture(false);
    QList<std::uint32_t> ids = h.global->ids();
    // The ids are sorted because the order of restoring is not what this test checks. Cancel's 3
    // is gone, as its capture ended meanwhile, and 10001 is the transform added during
    // suppression.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<std::uint32_t> { 1, 2, 4, 10000, 10001 }));
    QCOMPARE(log.matching("Hotkey grabs restored"), QStringList { "Hotkey grabs restored (3 fixed, 2 transform)" });
    QCOMPARE(h.askTap->grabs, AskHotkeyListener::grabsFor(AskChordSpec::fnKey(49), false));
    h.global->send(1, true);
    QCOMPARE(h.takeFired(), "record+");
}

void tst_HotkeyService::captureSuppressionHoldsWhileAnyHolderDoes()
{
    Harness h;
    h.make();
    h.service->registerHotkeys();
    // The walkthrough holds it, the rebind modal opens over it and closes again.
    h.service->beginCaptureSuppression();
    // Holders are counted: two begins and one end leave one holder, so record stays silent until
    // the second end.
    h.service->beginCaptureSuppression();
    h.service->endCaptureSuppression();
    QVERIFY(h.service->suppressRecordForCapture());
    h.global->send(1, true);
    QCOMPARE(h.takeFired(), "");

    h.service->endCaptureSuppression();
    QVERIFY(!h.service->suppressRecordForCapture());
    h.global->send(1, true);
    QCOMPARE(h.takeFired(), "record+");

    // An end too many leaves the next holder's begin in force.
    h.service->endCaptureSuppression();
    // The count must stop at zero. If the surplus end took it to -1, this begin would bring it
    // back to 0 and suppress nothing.
    h.service->beginCaptureSuppression();
    QVERIFY(h.service->suppressRecordForCapture());
}

void tst_HotkeyService::accessibilityGrantRebuildsListeners()
{
    Harness h;
    h.make();
    LogCapture log(QStringLiteral("hotkey"));
    h.service->setAccessibilityGranted(true); // before registration: nothing
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(h.askTap->startCount, 0);

    h.service->registerHotkeys();
    // A rebuild needs a change from not granted to granted, so the permission is withdrawn first.
    // In that state an explicit refresh is turned down with a log line.
    h.service->setAccessibilityGranted(false);
    log.reset();
    h.service->accessibilityPermissionDidBecomeGranted();
    QCOMPARE(log.lines(), QStringList { "Ignored Accessibility refresh because AX trust is not active" });

    h.service->registerCancelHotkey();
    log.reset();
    h.service->setAccessibilityGranted(true);
    // From 1 to 2 is a single rebuild. The cancel hotkey, registered before the grant, has to
    // survive it.
    QCOMPARE(h.askTap->startCount, 2);
    QCOMPARE(log.lines().first(), "Accessibility granted — rebuilding Fn-dependent event taps");
    QVERIFY(h.global->ids().contains(3));
    // Still granted: nothing more.
    h.service->setAccessibilityGranted(true);
    QCOMPARE(h.askTap->startCount, 2);
}

void tst_HotkeyService::transformWireIDs()
{
    Harness h;
    h.make();
    h.service->registerHotkeys();
    QStringList ran;
    // QUuid prints hexadecimal digits in lower case, so transformB is noted as "bb" although its
    // literal is in capitals.
    auto action = [&](const QUuid& id) { ran << id.toString(QUuid::WithoutBraces).left(2); };

    h.service->registerTransformHotkey(transformA, HotkeyBinding { 0, 0x1800 }, action);
    h.service->registerTransformHotkey(transformB, HotkeyBinding { 11, 0x1800 }, action);
    h.service->registerTransformHotkey(transformC, std::nullopt, action); // unbound still takes an id
    // Numbers are given out from 10000 in the order of first registration: A has 10000, B 10001, C
    // 10002, and the fourth one below gets 10003.
    QCOMPARE(h.global->registrationOf(10000)->keyCode, 0);
    QCOMPARE(h.global->registrationOf(10001)->keyCode, 11);

    LogCapture log(QStringLiteral("hotkey"));
    QVERIFY(h.global->press(11, 0x1800));
    QVERIFY(h.global->release(11, 0x1800)); // a release runs nothing
    QCOMPARE(ran, QStringList { "bb" });
    QCOMPARE(
        log.lines(), QStringList { "Transform hotkey fired: id=10001 transform=BBBBBBBB-0000-0000-0000-000000000002" });

    // Unbinding drops the hotkey at once, for good; rebinding keeps the number.
    log.reset();
    h.service->registerTransformHotkey(transformA, std::nullopt, action);
    QCOMPARE(log.lines(), QStringList { "Transform hotkey unbound: id=AAAAAAAA-0000-0000-0000-000000000001" });
    QVERIFY(!h.global->registrationOf(10000));
    h.service->updatePrivatePasteBinding({ 9, 0x1800 }); // a full re-registration
    // The re-registration goes through the known transforms again. A is still known but has no
    // binding, so it must not reappear.
    QVERIFY(!h.global->registrationOf(10000));
    // A gets 10000 back, not a new number, so a transform keeps its identity through unbinding and
    // rebinding.
    h.service->registerTransformHotkey(transformA, HotkeyBinding { 1, 0x1800 }, action);
    QCOMPARE(h.global->registrationOf(10000)->keyCode, 1);

    const QUuid fourth = QUuid::createUuid();
    h.service->registerTransformHotkey(fourth, HotkeyBinding { 2, 0x1800 }, action);
    QVERIFY(h.global->registrationOf(10003));
    // Numbers handed out are never taken back, even for an unbound transform.
    h.global->send(10002, true);
    // 10002 belongs to C, which has no binding. When the number arrives all the same, C's action
    // still runs.
    QCOMPARE(ran, (QStringList { "bb", "cc" }));
}

void tst_HotkeyService::transformRebindRejectAndRefusal()
{
    Harness h;
    h.make();
    h.service->registerHotkeys();
    int runs = 0;
    h.service->registerTransformHotkey(transformA, HotkeyBinding { 0, 0x1800 }, [&](const QUuid&) { ++runs; });

    // Rebound to a combination the display refuses: the old hotkey is gone, the new
    // binding waits for the next re-registration.
    h.global->refuse(1, 0x1800);
    // Key 1 with 0x1800 is refused from here on, while the first registration on key 0 has already
    // gone through and is what the rebind has to remove.
    LogCapture log(QStringLiteral("hotkey"));
    h.service->registerTransformHotkey(transformA, HotkeyBinding { 1, 0x1800 }, [&](const QUuid&) { ++runs; });
    QVERIFY(!h.global->registrationOf(10000));
    QCOMPARE(log.lines(LogSeverity::error).first(),
        "RegisterEventHotKey failed for transform id=AAAAAAAA-0000-0000-0000-000000000001: status=10");
    h.global->refusals.clear();
    // Rewrite is unbound already, so this serves to trigger a full re-registration. With the
    // refusal cleared, the waiting binding on key 1 now gets its hotkey.
    h.service->updateRewriteBinding(std::nullopt);
    QCOMPARE(h.global->registrationOf(10000)->keyCode, 1);

    // Rebound to an fn or bare-modifier binding: it has no hotkey at all.
    log.reset();
    h.service->registerTransformHotkey(transformA, HotkeyBinding { 1, 0x10000 }, [&](const QUuid&) { ++runs; });
    QVERIFY(!h.global->registrationOf(10000));
    QCOMPARE(log.lines(LogSeverity::error),
        QStringList {
            "Rejected transform binding (bare modifier or unsupported): id=AAAAAAAA-0000-0000-0000-000000000001" });
    // The same trigger brings nothing back this time: a rejected binding isn't kept for a later
    // attempt, unlike one that the display refused.
    h.service->updateRewriteBinding(std::nullopt);
    QVERIFY(!h.global->registrationOf(10000));
    // No key was pressed, so none of the registrations and rebinds may have run the action.
    QCOMPARE(runs, 0);
}

QUORVIK_TEST_GUILESS_MAIN(tst_HotkeyService)

} // namespace HotkeyServiceTests

#include "tst_HotkeyService.moc"

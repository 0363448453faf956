/*
 * Plays scripted key events into an AskHotkeyListener that sits on a fake event tap, and checks
 * which events it swallows and which callbacks and notifications reach the main thread. Each row
 * gives a configuration, a chord and a script; parseChord turns the chord text into a spec, the
 * key table turns tokens into key codes and flags, and one flag word carries the held modifiers
 * from token to token. The tap answers at once, while effects arrive when the event loop runs, so
 * the two are recorded separately. Smaller tests check chord matching by itself and the key grabs
 * that follow each configuration.
 */
#include "Hotkeys/AskHotkeyListener.h"
#include "Hotkeys/BareModifierListener.h"
#include "Utilities/NotificationCenter.h"
#include "support/FakeKeyEventTap.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace AskHotkeyListenerTests {

using namespace quorvik;
using quorvik::test::FakeKeyEventTap;
using Kind = KeyEventTap::Kind;
namespace F = KeyEventFlags;

namespace {

// "fn:49" gives an fn chord on key code 49; "carbon:0:300" gives key code 0 with the mask read as
// hexadecimal, 0x300. Another prefix, such as "none", gives no chord, which is how a row
// configures the listener without one.
std::optional<AskChordSpec> parseChord(const QString& text)
{
    // split() returns at least one part, so p[0] exists for whatever text comes in. The later
    // parts are read after the prefix matched, since "none" has no second part.
    const QStringList p = text.split(':');
    if (p[0] == u"fn")
        return AskChordSpec::fnKey(p[1].toUShort());
    if (p[0] == u"carbon")
        return AskChordSpec::carbon(p[1].toUShort(), p[2].toUInt(nullptr, 16));
    return std::nullopt;
}

// A non-zero flags value marks a modifier: gestures() then sends flagsChanged and keeps the bits
// in its running flag word. With zero it sends keyDown or keyUp.
struct Key {
    const char* name;
    std::uint16_t keyCode;
    std::uint64_t flags; // 0 for an ordinary key
};
// Command, Shift and Option carry both the general bit and the left key's device bit, so a press
// sets the two together and a release clears them together.
constexpr Key keys[] = {
    { "fn", 63, F::function },
    { "cmd", 55, F::command | F::leftCommand },
    { "sh", 56, F::shift | F::leftShift },
    { "opt", 58, F::option | F::leftOption },
    { "sp", 49, 0 },
    { "a", 0, 0 },
    { "b", 11, 0 },
    { "c", 8, 0 },
};

} // namespace

// The first two tests are pairs: Qt Test runs the slot once for each row of the _data slot of the
// same name. The last one builds up state over several configure() calls and so runs as one case.
class tst_AskHotkeyListener : public QObject {
    Q_OBJECT
private slots:
    void gestures_data();
    void gestures();
    void chordMatching_data();
    void chordMatching();
    void grabsFollowTheConfiguration();
};

// Each script token is one key event ("fn+" press, "fn-" release, "a*" auto-repeat)
// or an operation on the listener ("reset", "cfg" re-applies the configuration,
// "cfg=<chord>" changes the chord, "restart"). `consumed` has one letter per key
// event: s swallowed, p passed. `effects` lists what reached the main thread.
void tst_AskHotkeyListener::gestures_data()
{
    // The first four columns are the arguments of configure() in the same order. Values are
    // matched to columns by position, so a new column needs a value at the same place in each row.
    QTest::addColumn<bool>("recordUsesFn");
    QTest::addColumn<bool>("suppressIdleFn");
    QTest::addColumn<QString>("chord");
    QTest::addColumn<bool>("passthrough");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("consumed");
    QTest::addColumn<QString>("effects");

    // 49 is the key table's "sp". The mask 0x300 is Command (0x100) plus Shift (0x200), so the
    // second chord is typed as "cmd+ sh+ a+".
    const QString fnSpace = "fn:49";
    const QString cmdShiftA = "carbon:0:300";

    // The first fn tap passes, and both Space events are swallowed because they complete the
    // chord. That arms the next fn tap, which is swallowed whole and submits on its press:
    // submitFn comes before the last fn:0.
    QTest::newRow("fn chord, then fn submits") << false << false << fnSpace << false << "fn+ sp+ sp- fn- fn+ fn-"
                                               << "psspss"
                                               << "fn:1 begin fn:0 fn:1 submitFn fn:0";
    // The fn events are swallowed as well, but the effects equal those of the row above:
    // suppression changes what other programs see, not the gesture.
    QTest::newRow("fn chord while idle fn is suppressed")
        << false << true << fnSpace << false << "fn+ sp+ sp- fn- fn+ fn-"
        << "ssssss"
        << "fn:1 begin fn:0 fn:1 submitFn fn:0";
    QTest::newRow("bare fn record key") << true << false << fnSpace << false << "fn+ fn- fn+ fn-"
                                        << "ssss"
                                        << "fn:1 record+ fn:0 record- fn:1 record+ fn:0 record-";
    QTest::newRow("other modifiers while fn is held") << false << false << fnSpace << false << "fn+ sh+ sh- fn-"
                                                      << "pppp"
                                                      << "fn:1 fn:0";
    // The repeats are swallowed along with the press, yet begin is listed once: holding the key
    // down must not start another Ask.
    QTest::newRow("auto-repeat of the chord key") << false << false << fnSpace << false << "fn+ sp+ sp* sp* sp- fn-"
                                                  << "pssssp"
                                                  << "fn:1 begin fn:0";
    // An fn chord tolerates further modifiers, which pass through. The Carbon chord is stricter,
    // as the row with an extra Option shows.
    QTest::newRow("fn chord ignores shift") << false << false << fnSpace << false << "fn+ sh+ sp+ sp- sh- fn-"
                                            << "ppsspp"
                                            << "fn:1 begin fn:0";
    QTest::newRow("space without fn reaches the application") << false << false << fnSpace << false << "sp+ sp-"
                                                              << "pp"
                                                              << "";
    // The reset falls between Space's press and release. The release is still swallowed, but the
    // later fn tap passes and submits nothing: a reset disarms the gesture without forgetting
    // which press was taken.
    QTest::newRow("reset keeps the chord key's release")
        << false << false << fnSpace << false << "fn+ sp+ reset sp- fn- fn+ fn-"
        << "pssppp"
        << "fn:1 begin fn:0 fn:1 fn:0";
    QTest::newRow("reset while a swallowed fn is held")
        << false << true << fnSpace << false << "fn+ sp+ sp- reset fn- fn+ fn-"
        << "ssssss"
        << "fn:1 begin fn:0 fn:1 fn:0";
    QTest::newRow("reset after fn came up") << false << false << fnSpace << false << "fn+ sp+ sp- fn- reset fn+ fn-"
                                            << "pssppp"
                                            << "fn:1 begin fn:0 fn:1 fn:0";
    // Passthrough switches off the chord but not the record key: Space passes both ways, while fn
    // is still swallowed and reported.
    QTest::newRow("passthrough leaves the chord alone") << true << false << fnSpace << true << "fn+ sp+ sp- fn-"
                                                        << "spps"
                                                        << "fn:1 record+ fn:0 record-";
    QTest::newRow("no chord") << false << false << "none" << false << "fn+ sp+ sp- fn-"
                              << "pppp"
                              << "fn:1 fn:0";
    QTest::newRow("modifier changes without fn") << false << false << fnSpace << false << "sh+ sh-"
                                                 << "pp"
                                                 << "";
    // After the restart the listener doesn't know that fn was down, so the release passes even
    // though idle fn is suppressed, and no fn:0 is posted.
    QTest::newRow("stop forgets a held fn") << false << true << fnSpace << false << "fn+ restart fn-"
                                            << "sp"
                                            << "fn:1";

    // The Command release that ends the chord itself submits nothing. It takes a fresh tap of
    // Command alone, whose events pass to the application.
    QTest::newRow("modifier chord, then a Command tap submits")
        << false << false << cmdShiftA << false << "cmd+ sh+ a+ a- sh- cmd- cmd+ cmd-"
        << "ppsspppp"
        << "begin submitCommand";
    QTest::newRow("an extra modifier spoils the chord") << false << false << cmdShiftA << false << "cmd+ sh+ opt+ a+ a-"
                                                        << "ppppp"
                                                        << "";
    QTest::newRow("Command tap before the chord") << false << false << cmdShiftA << false << "cmd+ cmd-"
                                                  << "pp"
                                                  << "";
    // Typing c while Command is down rules out the submit, so it can't be decided on the press:
    // the listener has to wait for the release. An fn submit comes on the press.
    QTest::newRow("Command held while typing does not submit")
        << false << false << cmdShiftA << false << "cmd+ sh+ a+ a- sh- cmd- cmd+ c+ c- cmd-"
        << "ppsspppppp"
        << "begin";
    QTest::newRow("Command with Shift does not submit")
        << false << false << cmdShiftA << false << "cmd+ sh+ a+ a- sh- cmd- cmd+ sh+ sh- cmd-"
        << "ppsspppppp"
        << "begin";
    QTest::newRow("Command with fn does not submit")
        << false << false << cmdShiftA << false << "cmd+ sh+ a+ a- sh- cmd- cmd+ fn+ fn- cmd-"
        << "ppsspppppp"
        << "begin fn:1 fn:0";
    QTest::newRow("auto-repeat of the modifier chord") << false << false << cmdShiftA << false << "cmd+ sh+ a+ a* a* a-"
                                                       << "ppssss"
                                                       << "begin";
    // b arrives while the chord's modifiers are still held and passes. The release that is owed
    // belongs to key code 0, whose press was swallowed.
    QTest::newRow("only the chord key's own release is swallowed")
        << false << false << cmdShiftA << false << "cmd+ sh+ a+ b+ b- a-"
        << "ppspps"
        << "begin";
    // The pipeline resets and reconfigures while the chord key is still held: its
    // release stays ours, or the focused window sees a release without a press.
    QTest::newRow("configure keeps the pending chord release")
        << false << false << cmdShiftA << false << "cmd+ sh+ a+ cfg a-"
        << "ppss"
        << "begin";
    // The first a- is swallowed although the chord is now fn+Space. The second a pair passes, so
    // the debt is paid once and Command-Shift-A no longer counts.
    QTest::newRow("a configuration without the chord keeps it too")
        << false << false << cmdShiftA << false << "cmd+ sh+ a+ cfg=fn:49 a- a+ a-"
        << "ppsspp"
        << "begin";
    QTest::newRow("reset keeps the pending chord release")
        << false << false << cmdShiftA << false << "cmd+ sh+ a+ reset a-"
        << "ppss"
        << "begin";
    // Stopping is the stronger operation: the owed release is forgotten and a- passes, where reset
    // and configure keep it.
    QTest::newRow("stop drops the pending chord release")
        << false << false << cmdShiftA << false << "cmd+ sh+ a+ restart a-"
        << "ppsp"
        << "begin";
    QTest::newRow("reset disarms the Command tap")
        << false << false << cmdShiftA << false << "cmd+ sh+ a+ a- sh- cmd- reset cmd+ cmd-"
        << "ppsspppp"
        << "begin";
    // The old chord is back before the tap, so the missing submit shows that arming was lost when
    // the chord went away, not that the chord is absent during the tap.
    QTest::newRow("a configuration without the chord disarms")
        << false << false << cmdShiftA << false << "cmd+ sh+ a+ a- sh- cmd- cfg=fn:49 cfg=carbon:0:300 cmd+ cmd-"
        << "ppsspppp"
        << "begin";
    QTest::newRow("passthrough disables the modifier chord")
        << false << false << cmdShiftA << true << "cmd+ sh+ a+ a- sh- cmd- cmd+ cmd-"
        << "pppppppp"
        << "";
}

// Callbacks and notifications append to one list, so their order relative to each other is part of
// the comparison. An ordinary key is sent with the modifiers that earlier tokens left held, as a
// real keyboard would report it.
void tst_AskHotkeyListener::gestures()
{
    QFETCH(bool, recordUsesFn);
    QFETCH(bool, suppressIdleFn);
    QFETCH(QString, chord);
    QFETCH(bool, passthrough);
    QFETCH(QString, script);

    // The raw pointer is taken before the move, which empties tapOwner. It serves as the remote
    // control for a tap that now belongs to the listener.
    auto tapOwner = std::make_unique<FakeKeyEventTap>();
    FakeKeyEventTap* tap = tapOwner.get();
    AskHotkeyListener listener(std::move(tapOwner));
    QStringList effects;
    listener.onRecordPress = [&] { effects << "record+"; };
    listener.onRecordRelease = [&] { effects << "record-"; };
    listener.onBeginAsk = [&] { effects << "begin"; };
    listener.onSubmitAsk
        = [&](AskSubmitTrigger t) { effects << (t == AskSubmitTrigger::fn ? "submitFn" : "submitCommand"); };
    // The fn state is announced through the notification center, not a callback, so it needs its
    // own connection. Other notification names are filtered out.
    QMetaObject::Connection c = connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
        [&](const QString& name, const QVariant& object) {
            if (name == QLatin1String(quorvikFnKeyChanged))
                effects << (object.toBool() ? "fn:1" : "fn:0");
        });

    std::optional<AskChordSpec> askChord = parseChord(chord);
    listener.configure(recordUsesFn, suppressIdleFn, askChord, passthrough);
    listener.start();
    QCOMPARE(tap->lastThreadName, QStringLiteral("quorvik.AskHotkeyListener"));

    std::uint64_t flags = 0;
    QString consumed;
    for (const QString& token : script.split(' ', Qt::SkipEmptyParts)) {
        if (token == u"reset") {
            listener.resetAskGesture();
            continue;
        }
        // Clearing flags makes the script start again with no modifier held, so bits from before
        // the stop don't leak into later events.
        if (token == u"restart") {
            listener.stop();
            flags = 0;
            listener.start();
            continue;
        }
        // This also matches "cfg=...", where mid(4) takes the text after the equals sign. askChord
        // outlives the token, so a later plain "cfg" applies the latest chord, not the row's
        // first.
        if (token.startsWith(u"cfg")) {
            if (token.startsWith(u"cfg="))
                askChord = parseChord(token.mid(4));
            listener.configure(recordUsesFn, suppressIdleFn, askChord, passthrough);
            continue;
        }
        const QString name = token.chopped(1);
        const QChar op = token.back();
        const Key* key = std::find_if(
            std::begin(keys), std::end(keys), [&](const Key& k) { return name == QLatin1String(k.name); });
        // A misspelt key name stops the row here, with the token as message, before the end
        // pointer would be dereferenced.
        QVERIFY2(key != std::end(keys), qPrintable(token));
        const qsizetype before = effects.size();
        bool swallowed = false;
        // A modifier event carries the state after the change: "cmd+ sh+" sends the Command bits,
        // then Command and Shift together. Clearing with the inverted mask leaves other held
        // modifiers alone.
        if (key->flags) {
            flags = op == u'+' ? (flags | key->flags) : (flags & ~key->flags);
            swallowed = tap->send(Kind::flagsChanged, key->keyCode, flags);
        } else {
            // An auto-repeat "*" is not "-", so it goes out as keyDown, marked by the last
            // argument.
            swallowed = tap->send(op == u'-' ? Kind::keyUp : Kind::keyDown, key->keyCode, flags, op == u'*');
        }
        // Nothing is delivered from inside the tap's handler.
        QCOMPARE(effects.size(), before);
        consumed += swallowed ? 's' : 'p';
        QCoreApplication::processEvents();
    }
    disconnect(c);
    QTEST(consumed, "consumed");
    QTEST(effects.join(' '), "effects");
}

void tst_AskHotkeyListener::chordMatching_data()
{
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<qulonglong>("flags");
    QTest::addColumn<bool>("matches");

    // The chord is Command-Option-A.
    QTest::newRow("device-independent bits") << 0 << qulonglong(F::command | F::option) << true;
    // The general Command and Option bits are missing here. The device bits of the right-hand keys
    // must count as the same modifiers.
    QTest::newRow("right keys' device bits alone") << 0 << qulonglong(F::rightCommand | F::rightOption) << true;
    QTest::newRow("caps lock and fn are ignored")
        << 0 << qulonglong(F::command | F::option | F::alphaShift | F::function) << true;
    // A device bit is also enough to spoil the match: neither this row nor the next sets the
    // general Shift or Control bit.
    QTest::newRow("an extra modifier") << 0 << qulonglong(F::command | F::option | F::leftShift) << false;
    QTest::newRow("right control's device bit") << 0 << qulonglong(F::command | F::option | F::rightControl) << false;
    QTest::newRow("a modifier missing") << 0 << qulonglong(F::command) << false;
    QTest::newRow("another key") << 1 << qulonglong(F::command | F::option) << false;
}

void tst_AskHotkeyListener::chordMatching()
{
    QFETCH(int, keyCode);
    QFETCH(qulonglong, flags);
    // 0x900 is Command (0x100) plus Option (0x800), on key code 0.
    QTEST(AskChordSpec::carbon(0, 0x900).matchesCarbonKey(std::uint16_t(keyCode), flags), "matches");
    // An fn chord on the same key code must refuse the very flags that the Carbon chord accepts.
    QVERIFY(!AskChordSpec::fnKey(0).matchesCarbonKey(0, F::command | F::option));
}

// Takes one running listener through several configurations. The fn grab is present throughout
// while the chord's grab comes and goes, and startCount is still 1 at the end, so configure()
// updates the grabs without restarting the tap.
void tst_AskHotkeyListener::grabsFollowTheConfiguration()
{
    using Grab = KeyEventTap::Grab;
    auto tapOwner = std::make_unique<FakeKeyEventTap>();
    FakeKeyEventTap* tap = tapOwner.get();
    AskHotkeyListener listener(std::move(tapOwner));
    const Grab fn { 63, 0, Grab::Match::anyModifiers };

    listener.start();
    // Started without configure(), the listener has fn+Space as its chord. It is grabbed with
    // atLeast, so further modifiers don't matter; a Carbon chord is grabbed with exactly.
    QCOMPARE(tap->grabs, (QList<Grab> { fn, Grab { 49, 0x10000, Grab::Match::atLeast } }));
    listener.configure(false, false, AskChordSpec::carbon(40, 0x300), false);
    QCOMPARE(tap->grabs, (QList<Grab> { fn, Grab { 40, 0x300, Grab::Match::exactly } }));
    listener.configure(false, false, AskChordSpec::carbon(40, 0x300), true);
    QCOMPARE(tap->grabs, (QList<Grab> { fn }));
    listener.configure(false, false, std::nullopt, false);
    QCOMPARE(tap->grabs, (QList<Grab> { fn }));
    QCOMPARE(tap->startCount, 1);
}

QUORVIK_TEST_GUILESS_MAIN(tst_AskHotkeyListener)

} // namespace AskHotkeyListenerTests

#include "tst_AskHotkeyListener.moc"

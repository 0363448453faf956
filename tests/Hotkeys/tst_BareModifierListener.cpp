/*
 * Feeds flag changes from a fake event tap to a BareModifierListener and checks what it swallows,
 * which callbacks it queues for the main thread and which keys it grabs. The tap answers at once,
 * while press and release callbacks run when the event loop is next processed, so both sides are
 * compared separately. Other tests cover the mapping from key codes to modifiers, callbacks still
 * queued when the listener is destroyed, and the heartbeat text, which follows the tap's status
 * and whether its grabs suppress events.
 */
#include "Hotkeys/BareModifierListener.h"
#include "Logging/LogStore.h"
#include "support/FakeKeyEventTap.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace BareModifierListenerTests {

using namespace quorvik;
using quorvik::test::FakeKeyEventTap;
using Kind = KeyEventTap::Kind;
namespace F = KeyEventFlags;

class tst_BareModifierListener : public QObject {
    Q_OBJECT
private slots:
    void fromKeyCode_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("expected"); // -1 for none
        // Left and right keys give the same modifier, 54 and 55 both command, so the side of the
        // keyboard is lost in the mapping.
        QTest::newRow("right command") << 54 << int(BareModifier::command);
        QTest::newRow("command") << 55 << int(BareModifier::command);
        QTest::newRow("shift") << 56 << int(BareModifier::shift);
        QTest::newRow("right shift") << 60 << int(BareModifier::shift);
        QTest::newRow("option") << 58 << int(BareModifier::option);
        QTest::newRow("right option") << 61 << int(BareModifier::option);
        QTest::newRow("control") << 59 << int(BareModifier::control);
        QTest::newRow("right control") << 62 << int(BareModifier::control);
        QTest::newRow("fn") << 63 << int(BareModifier::fn);
        // Caps lock gets no bare modifier although it is a modifier key on the keyboard; it is
        // treated like Space.
        QTest::newRow("caps lock") << 57 << -1;
        QTest::newRow("space") << 49 << -1;
        QTest::newRow("no key") << 65535 << -1;
    }
    void fromKeyCode()
    {
        QFETCH(int, keyCode);
        const auto m = BareModifiers::from(std::uint16_t(keyCode));
        QTEST(m ? int(*m) : -1, "expected");
    }

    // Each step is the flags after one modifier change; `consumed` has one letter
    // per step (s swallowed, p passed), `effects` what reached the main thread.
    void edges_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<qulonglong>>("steps");
        QTest::addColumn<QString>("consumed");
        QTest::addColumn<QString>("effects");

        const qulonglong lcmd = F::command | F::leftCommand, rcmd = F::command | F::rightCommand;
        // Left goes down, right joins, left goes up, right goes up. The general Command bit stays
        // set until the last step, so there is one press and one release, and the two changes
        // between them pass.
        QTest::newRow("left and right command")
            << int(BareModifier::command) << QList<qulonglong> { lcmd, lcmd | rcmd, rcmd, 0 } << "spps"
            << "press release";
        const qulonglong shift = F::shift | F::leftShift, opt = F::option | F::leftOption;
        // Option changes in the second and third steps, which are swallowed. The Shift changes
        // around them belong to another modifier and pass.
        QTest::newRow("option while shift is held")
            << int(BareModifier::option) << QList<qulonglong> { shift, shift | opt, shift, 0 } << "pssp"
            << "press release";
        // The first event already shows Command down, together with Shift. The listener starts out
        // from "not held" and takes this as the press; letting go of Shift then passes.
        QTest::newRow("already held when started")
            << int(BareModifier::command) << QList<qulonglong> { lcmd | shift, lcmd, 0 } << "sps"
            << "press release";
        QTest::newRow("other modifiers alone")
            << int(BareModifier::control) << QList<qulonglong> { shift, 0, F::function, 0 } << "pppp"
            << "";
    }
    void edges()
    {
        QFETCH(int, target);
        QFETCH(QList<qulonglong>, steps);

        auto tapOwner = std::make_unique<FakeKeyEventTap>();
        FakeKeyEventTap* tap = tapOwner.get();
        BareModifierListener listener(std::move(tapOwner));
        QStringList effects;
        listener.onPress = [&] { effects << "press"; };
        listener.onRelease = [&] { effects << "release"; };
        listener.start(BareModifier(target));
        QCOMPARE(tap->lastThreadName, QStringLiteral("quorvik.BareModifierListener"));

        QString consumed;
        for (qulonglong flags : steps) {
            // The key code is 56 in each step, whatever modifier the row changes. The listener
            // therefore has to judge by the flags, not by the key that the event names.
            consumed += tap->send(Kind::flagsChanged, 56, flags) ? 's' : 'p';
            // key events never count, whatever is held
            QVERIFY(!tap->send(Kind::keyDown, 0, flags));
        }
        QVERIFY(effects.isEmpty()); // delivered later, on the main thread
        QCoreApplication::processEvents();
        QTEST(consumed, "consumed");
        QTEST(effects.join(' '), "effects");

        // After stop() there is no target left, and a Command press passes that a listener started
        // for Command would swallow.
        listener.stop();
        QVERIFY(!listener.target());
        QVERIFY(!tap->send(Kind::flagsChanged, 55, F::command));
    }

    // A second start() without a stop() replaces the grabs: 55 and 54 for Command give way to 56
    // and 60 for Shift. The comparison includes the order, with the right-hand key second.
    void grabsBothKeysOfTheModifier()
    {
        using Grab = KeyEventTap::Grab;
        auto tapOwner = std::make_unique<FakeKeyEventTap>();
        FakeKeyEventTap* tap = tapOwner.get();
        BareModifierListener listener(std::move(tapOwner));
        listener.start(BareModifier::command);
        QCOMPARE(
            tap->grabs, (QList<Grab> { { 55, 0, Grab::Match::anyModifiers }, { 54, 0, Grab::Match::anyModifiers } }));
        listener.start(BareModifier::shift);
        QCOMPARE(
            tap->grabs, (QList<Grab> { { 56, 0, Grab::Match::anyModifiers }, { 60, 0, Grab::Match::anyModifiers } }));
    }

    // The press is swallowed and its callback queued, then the listener is destroyed before the
    // event loop runs. The queued call has to notice that and must not touch the dead object or
    // its onPress.
    void queuedWorkOutlivingTheListenerDoesNothing()
    {
        bool called = false;
        auto tapOwner = std::make_unique<FakeKeyEventTap>();
        FakeKeyEventTap* tap = tapOwner.get();
        auto listener = std::make_unique<BareModifierListener>(std::move(tapOwner));
        listener->onPress = [&] { called = true; };
        listener->start(BareModifier::command);
        QVERIFY(tap->send(Kind::flagsChanged, 55, F::command));
        listener.reset();
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    void heartbeatReportsTheRealState_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("suppressing");
        QTest::addColumn<QString>("message");
        // The level in the text follows suppressingGrabs: HID when the grabs hold events back,
        // Session when the tap merely listens.
        QTest::newRow("grabbing") << int(KeyEventTap::Status::active) << true
                                  << "Heartbeat: BareModifierListener tap still active at HID level";
        QTest::newRow("listening only") << int(KeyEventTap::Status::active) << false
                                        << "Heartbeat: BareModifierListener tap still active at Session level";
        QTest::newRow("connection lost")
            << int(KeyEventTap::Status::reconnecting) << false
            << QString::fromUtf8(
                   "Heartbeat: BareModifierListener tap inactive — display connection lost, reconnecting");
        // An empty text stands for no message: a failed tap has no heartbeat to report, and the
        // test turns the empty optional into an empty string.
        QTest::newRow("failed") << int(KeyEventTap::Status::failed) << false << QString();
    }
    void heartbeatReportsTheRealState()
    {
        QFETCH(int, status);
        QFETCH(bool, suppressing);
        QFETCH(QString, message);
        auto tapOwner = std::make_unique<FakeKeyEventTap>();
        FakeKeyEventTap* tap = tapOwner.get();
        tap->suppressingGrabs = suppressing;
        // The second argument is the heartbeat interval, cut to 5 ms so that two beats fit easily
        // into the wait below.
        BareModifierListener listener(std::move(tapOwner), std::chrono::milliseconds(5));
        // The log store is shared by the process, so the position is noted before start() to keep
        // earlier records out of the count.
        const auto mark = LogStore::shared().lastSequence();
        listener.start(BareModifier::option);
        // Setting the status after start() makes the row's status the one in force, whatever
        // starting did to it.
        tap->setStatus(KeyEventTap::Status(status));
        QCOMPARE(listener.heartbeatMessage().value_or(QString()), message);

        auto heartbeatLines = [&] {
            int n = 0;
            // The result of && is added as 0 or 1, so n counts the records with both the right
            // category and the right beginning.
            for (const LogRecord& e : LogStore::shared().entries(mark))
                n += e.category == u"bare-mod-listener" && e.message.startsWith(u"Heartbeat:");
            return n;
        };
        // Two lines show that the heartbeat repeats and isn't a single message at the start. The
        // failed row has no line to wait for.
        if (!message.isEmpty())
            QTRY_VERIFY(heartbeatLines() >= 2);
        listener.stop();
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_BareModifierListener)

} // namespace BareModifierListenerTests

#include "tst_BareModifierListener.moc"

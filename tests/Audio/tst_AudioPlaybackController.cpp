/*
 * Drives the playback controller through toggles, ends and failures against fake players, so no
 * sound device or audio file is needed. A test hands the fakes' factory to the controller and,
 * where needed, takes the newest fake from last() to count calls, report an end or refuse to play.
 * Results are read from activeID and isPlaying, and failures also from exact log lines. The
 * FakeAudioPlayers object is declared before the controller in each test, so it is destroyed after
 * it.
 */
#include "Audio/AudioPlaybackController.h"
#include "support/FakeAudioPlayer.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace AudioPlaybackControllerTests {

using namespace quorvik;
using namespace quorvik::test;

class tst_AudioPlaybackController : public QObject {
    Q_OBJECT

    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();

private slots:
    void togglePausesAndResumesTheActiveRecording()
    {
        FakeAudioPlayers players;
        AudioPlaybackController controller(players.factory());
        controller.toggle(a, QStringLiteral("/r/a.m4a"));
        QCOMPARE(controller.activeID(), a);
        QVERIFY(controller.isPlaying());
        FakeAudioPlayer* player = players.last();

        // The same id again pauses. It stays the active one, which is what lets the third toggle
        // resume the same player.
        controller.toggle(a, QStringLiteral("/r/a.m4a"));
        QCOMPARE(controller.activeID(), a);
        QVERIFY(!controller.isPlaying());
        QCOMPARE(player->pauses, 1);

        controller.toggle(a, QStringLiteral("/r/a.m4a"));
        QVERIFY(controller.isPlaying());
        QCOMPARE(players.opened.size(), 1); // resumed, not reopened
        QCOMPARE(player->plays, 2);
    }

    // Another recording replaces the active one; the first one's late end is ignored.
    void anotherRecordingReplacesTheFirst()
    {
        FakeAudioPlayers players;
        AudioPlaybackController controller(players.factory());
        controller.toggle(a, QStringLiteral("/r/a.m4a"));
        QPointer<FakeAudioPlayer> first = players.last();
        controller.toggle(b, QStringLiteral("/r/b.m4a"));
        // A QPointer turns null when its object is destroyed. No event loop runs between the
        // toggle and this check, so the old player must be deleted inside the toggle, not later.
        QVERIFY(!first); // stopped and released
        QCOMPARE(controller.activeID(), b);
        QVERIFY(controller.isPlaying());
        QCOMPARE(players.opened, QStringList({ QStringLiteral("/r/a.m4a"), QStringLiteral("/r/b.m4a") }));
    }

    void staleEndReportsAreIgnored()
    {
        FakeAudioPlayers players;
        AudioPlaybackController controller(players.factory());
        controller.toggle(a, QStringLiteral("/r/a.m4a"));
        // This plain pointer is used only before the next toggle, which destroys the player.
        FakeAudioPlayer* first = players.last();
        // Reported, but the report is still queued when the player is replaced.
        first->finish();
        controller.toggle(b, QStringLiteral("/r/b.m4a"));
        // Gives a queued report the chance to arrive. Without this the checks below would pass
        // before the stale end could do harm.
        QCoreApplication::processEvents();
        QCOMPARE(controller.activeID(), b);
        QVERIFY(controller.isPlaying());

        players.last()->finish(QStringLiteral("bad frame"));
        // Capturing after finish() is early enough: the report is queued, so the line is logged
        // only once QTRY_COMPARE runs the event loop.
        LogCapture log(QStringLiteral("audio-playback"));
        QTRY_COMPARE(controller.activeID(), std::nullopt);
        QVERIFY(!controller.isPlaying());
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Playback decode error: bad frame") });
    }

    void endOfMediaGoesIdle()
    {
        FakeAudioPlayers players;
        AudioPlaybackController controller(players.factory());
        controller.toggle(a, QStringLiteral("/r/a.m4a"));
        // Attached after the toggle, so the wait below can end only on the change back to idle.
        QSignalSpy active(&controller, &AudioPlaybackController::activeIDChanged);
        players.last()->finish();
        QVERIFY(active.wait());
        QCOMPARE(controller.activeID(), std::nullopt);
        QVERIFY(!controller.isPlaying());
    }

    void failuresLeaveTheControllerIdle()
    {
        FakeAudioPlayers players;
        // Maps a path to the error its opening gives. The text comes back at the end of the log
        // line.
        players.unreadable.insert(QStringLiteral("/r/gone.m4a"), QStringLiteral("No such file or directory"));
        AudioPlaybackController controller(players.factory());
        controller.toggle(a, QStringLiteral("/r/a.m4a"));
        QPointer<FakeAudioPlayer> playing = players.last();

        LogCapture log(QStringLiteral("audio-playback"));
        controller.toggle(b, QStringLiteral("/r/gone.m4a"));
        QVERIFY(!playing); // the earlier playback is already stopped
        QCOMPARE(controller.activeID(), std::nullopt);
        QVERIFY(!controller.isPlaying());
        QCOMPARE(
            log.lines(), QStringList { QStringLiteral("Can't open recording gone.m4a: No such file or directory") });

        log.reset();
        // Set on the factory object because the player it concerns does not exist yet. Further
        // down refusePlay is set on a player that already exists and is paused.
        players.refuseNextPlay = true;
        controller.toggle(a, QStringLiteral("/r/a.m4a"));
        QCOMPARE(controller.activeID(), std::nullopt);
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Playback refused to start for a.m4a") });

        log.reset();
        // The refusal left the controller idle, so this toggle opens a new player instead of
        // resuming one.
        controller.toggle(a, QStringLiteral("/r/a.m4a"));
        controller.toggle(a, QStringLiteral("/r/a.m4a")); // paused
        players.last()->refusePlay = true;
        controller.toggle(a, QStringLiteral("/r/a.m4a"));
        QCOMPARE(controller.activeID(), std::nullopt);
        QVERIFY(!controller.isPlaying());
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Resuming playback failed") });
    }

    void stopUnlessAmong()
    {
        FakeAudioPlayers players;
        AudioPlaybackController controller(players.factory());
        QSignalSpy active(&controller, &AudioPlaybackController::activeIDChanged);
        QSignalSpy playing(&controller, &AudioPlaybackController::isPlayingChanged);
        controller.stopUnlessAmong({}); // nothing active
        controller.stop(); // idle: nothing published
        QCOMPARE(active.count(), 0);
        QCOMPARE(playing.count(), 0);

        controller.toggle(a, QStringLiteral("/r/a.m4a"));
        // The active id is in the set, so playback goes on. The next call leaves it out and stops
        // it.
        controller.stopUnlessAmong({ a, b });
        QCOMPARE(controller.activeID(), a);
        controller.stopUnlessAmong({ b });
        QCOMPARE(controller.activeID(), std::nullopt);
        QVERIFY(!controller.isPlaying());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AudioPlaybackController)

} // namespace AudioPlaybackControllerTests

#include "tst_AudioPlaybackController.moc"

#include "Audio/AACFileWriter.h"
#include "Audio/AudioPlaybackController.h"
#include "Linux/Audio/QtAudioPlayer.h"
#include "support/AudioFiles.h"
#include "support/LogCapture.h"
#include "support/RunProgram.h"
#include "support/TestEntry.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace QtAudioPlayerTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// This process's streams the audio server holds now, playing or paused. The session's
// server is shared with the tests running beside this one (their cue sounds, say), so
// only the streams that name this process count.
int playingStreams()
{
    const QString listing
        = runProgram(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("sink-inputs") });
    const QString ours = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    int count = 0;
    for (const QString& stream : listing.split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts))
        count += stream.contains(ours) ? 1 : 0;
    return count;
}

} // namespace

// Playback of real recordings on the test session's null sink.
class tst_QtAudioPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_recording;
    QPointer<QtAudioPlayer> m_player;

    AudioPlayerFactory factory()
    {
        return [this](const QString& path) {
            auto opened = QtAudioPlayer::open(path);
            if (opened)
                m_player = static_cast<QtAudioPlayer*>(opened->get());
            return opened;
        };
    }

private slots:
    void initTestCase()
    {
        m_recording = m_dir.filePath(QStringLiteral("a.m4a"));
        auto writer = AACFileWriter::create(m_recording, AACFileSettings {}, PCMInputFormat {});
        QVERIFY(writer);
        AudioPCMBuffer b;
        // 2 s: long enough for the test to pause it before its end on a loaded machine.
        b.channels = { sine(440, 16000, 32000) };
        QCOMPARE((*writer)->append(b), std::nullopt);
        QCOMPARE((*writer)->finish(), std::nullopt);
    }

    void playsPausesResumesToTheEnd()
    {
        AudioPlaybackController controller(factory());
        const QUuid id = QUuid::createUuid();
        controller.toggle(id, m_recording);
        QCOMPARE(controller.activeID(), id);
        QVERIFY(controller.isPlaying());
        QTRY_VERIFY(m_player->processedUSecs() > 0);

        // Paused, the stream is held on the server, not ended. It is looked for only
        // now: a look takes a process, and playing could end between two looks.
        controller.toggle(id, m_recording);
        QVERIFY(!controller.isPlaying());
        QCOMPARE(controller.activeID(), id);
        QVERIFY(!m_player->isPlaying());
        const qint64 pausedAt = m_player->processedUSecs();
        QVERIFY(pausedAt < 2000000);
        QTRY_COMPARE(playingStreams(), 1);

        QSignalSpy active(&controller, &AudioPlaybackController::activeIDChanged);
        controller.toggle(id, m_recording);
        QVERIFY(controller.isPlaying());
        // Played to its end: the controller goes idle by itself.
        QVERIFY(active.wait(10000));
        QCOMPARE(controller.activeID(), std::nullopt);
        QVERIFY(!controller.isPlaying());
        QTRY_COMPARE(playingStreams(), 0);
    }

    void missingAndNonAudioFiles()
    {
        AudioPlaybackController controller(factory());
        LogCapture log(QStringLiteral("audio-playback"));
        controller.toggle(QUuid::createUuid(), m_dir.filePath(QStringLiteral("missing.m4a")));
        QCOMPARE(controller.activeID(), std::nullopt);
        QCOMPARE(
            log.lines(), QStringList { QStringLiteral("Can't open recording missing.m4a: No such file or directory") });

        const QString text = m_dir.filePath(QStringLiteral("notes.m4a"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not audio at all, just some words in a file");
        f.close();
        log.reset();
        controller.toggle(QUuid::createUuid(), text);
        QCOMPARE(controller.activeID(), std::nullopt);
        QCOMPARE(log.matching(QStringLiteral("Can't open recording notes.m4a: ")).size(), 1);
    }

    void stopUnlessAmongEndsTheStream()
    {
        AudioPlaybackController controller(factory());
        const QUuid id = QUuid::createUuid();
        controller.toggle(id, m_recording);
        QTRY_VERIFY(m_player->processedUSecs() > 0);
        controller.toggle(id, m_recording); // paused: the stream stays until stopped
        QTRY_COMPARE(playingStreams(), 1);
        controller.stopUnlessAmong({ id });
        QCOMPARE(controller.activeID(), id);
        controller.stopUnlessAmong({});
        QCOMPARE(controller.activeID(), std::nullopt);
        QVERIFY(!m_player);
        QTRY_COMPARE(playingStreams(), 0);
    }
};

QUORVIK_TEST_MAIN(tst_QtAudioPlayer)

} // namespace QtAudioPlayerTests

#include "tst_QtAudioPlayer.moc"

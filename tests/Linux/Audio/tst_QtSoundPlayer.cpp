/*
 * Checks the cue sounds in the Qt resources and the player that plays them. One data-driven test
 * opens each WAV file directly and looks at its header and size. The others go through
 * QtSoundPlayer: they start a cue by name, watch the QSoundEffect behind it until it has loaded
 * and ended, play it again, and make sure that unknown names are refused.
 */
#include "Linux/Audio/QtSoundPlayer.h"

#include "support/TestEntry.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace QtSoundPlayerTests {

using namespace quorvik;

class tst_QtSoundPlayer : public QObject {
    Q_OBJECT
private slots:
    void cuesAreOurOwnWavFiles_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : { "Tink", "Pop", "Funk", "Basso" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void cuesAreOurOwnWavFiles()
    {
        QFETCH(QString, name);
        QFile file(QStringLiteral(":/sounds/") + name + QStringLiteral(".wav"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A RIFF file opens with its tag, a four-byte size and the form type, so WAVE is the last
        // four of these twelve bytes.
        const QByteArray head = file.read(12);
        QVERIFY(head.startsWith("RIFF") && head.endsWith("WAVE"));
        QVERIFY(file.size() < 32 * 1024); // a short cue
    }

    void playsACueToTheAudioServer()
    {
        QtSoundPlayer player;
        QVERIFY(player.play(QStringLiteral("Tink")));
        QSoundEffect* effect = player.effect(QStringLiteral("Tink"));
        QVERIFY(effect);
        // Loading is asynchronous. Error ends the wait too, so a failed load shows at the next
        // check instead of after the full ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            effect->status() == QSoundEffect::Ready || effect->status() == QSoundEffect::Error, 10000);
        QCOMPARE(effect->status(), QSoundEffect::Ready);
        // It plays through to its end on the null sink, and plays again when asked.
        QTRY_VERIFY_WITH_TIMEOUT(!effect->isPlaying(), 10000);
        // Attached after the first run has ended, so both changes counted below belong to the
        // second one.
        QSignalSpy playing(effect, &QSoundEffect::playingChanged);
        QVERIFY(player.play(QStringLiteral("Tink")));
        QTRY_VERIFY_WITH_TIMEOUT(playing.count() >= 2, 10000); // started and finished
        QVERIFY(!effect->isPlaying());
    }

    void unknownNamesPlayNothing()
    {
        QtSoundPlayer player;
        QVERIFY(!player.play(QStringLiteral("Glass")));
        // Put into the resource path, this name would lead back to the real Tink file, so
        // existence alone must not be enough.
        QVERIFY(!player.play(QStringLiteral("../sounds/Tink")));
        QVERIFY(!player.effect(QStringLiteral("Glass")));
    }
};

QUORVIK_TEST_MAIN(tst_QtSoundPlayer)

} // namespace QtSoundPlayerTests

#include "tst_QtSoundPlayer.moc"

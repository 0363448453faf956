/*
 * Checks which sound names the cues ask for, how the stored setting silences them and what is
 * logged when a sound is missing. SoundFeedback turns a cue into a name and hands it to the
 * SoundPlayer, whose bool result tells whether such a sound exists. The player here only records
 * names, and the settings live in a temporary store that the tests change in between.
 */
#include "Shell/SoundFeedback.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QTest>

namespace SoundFeedbackTests {

using namespace quorvik;
using quorvik::test::LogCapture;
using Cue = SoundFeedback::Cue;

namespace {

// A name outside `known` returns false and is not recorded, so `played` holds just the sounds that
// would have been heard, in order.
struct RecordingPlayer : SoundPlayer {
    QStringList played;
    QStringList known { QStringLiteral("Tink"), QStringLiteral("Pop"), QStringLiteral("Funk"),
        QStringLiteral("Basso") };
    bool play(const QString& name) override
    {
        if (!known.contains(name))
            return false;
        played.append(name);
        return true;
    }
};

} // namespace

class tst_SoundFeedback : public QObject {
    Q_OBJECT
private slots:
    void cuesAndTheSetting_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<bool>("plays");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("on") << QVariant(true) << true;
        QTest::newRow("off") << QVariant(false) << false;
    }
    void cuesAndTheSetting()
    {
        QFETCH(QVariant, setting);
        QFETCH(bool, plays);
        auto defaults = UserDefaults::makeTemporary();
        // An invalid QVariant means that the key is never written, which checks that sounds are on
        // by default.
        if (setting.isValid())
            defaults->setValue(QStringLiteral("sounds.enabled"), setting);
        RecordingPlayer player;
        SoundFeedback sounds(*defaults, player);
        LogCapture log(QStringLiteral("sounds"));
        for (Cue cue : { Cue::start, Cue::stop, Cue::cancelled, Cue::error })
            sounds.play(cue);
        QCOMPARE(player.played,
            plays ? (QStringList {
                QStringLiteral("Tink"), QStringLiteral("Pop"), QStringLiteral("Funk"), QStringLiteral("Basso") })
                  : QStringList());
        // Being switched off is no error, so the log stays empty in that row too.
        QVERIFY(log.lines().isEmpty());
    }

    void settingChangeTakesEffectOnTheNextCue()
    {
        auto defaults = UserDefaults::makeTemporary();
        RecordingPlayer player;
        SoundFeedback sounds(*defaults, player);
        sounds.play(Cue::start);
        // The service already exists when the setting changes, so it has to follow the store at
        // each cue: start sounds, stop is silent, error sounds again.
        defaults->setValue(QStringLiteral("sounds.enabled"), false);
        sounds.play(Cue::stop);
        defaults->setValue(QStringLiteral("sounds.enabled"), true);
        sounds.play(Cue::error);
        QCOMPARE(player.played, (QStringList { QStringLiteral("Tink"), QStringLiteral("Basso") }));
    }

    void missingSoundLogsOneLineNamingIt()
    {
        auto defaults = UserDefaults::makeTemporary();
        RecordingPlayer player;
        player.known.removeAll(QStringLiteral("Funk"));
        SoundFeedback sounds(*defaults, player);
        LogCapture log(QStringLiteral("sounds"));
        sounds.play(Cue::cancelled);
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { QStringLiteral("Sound 'Funk' not found among the program's sounds") });
        // Counting lines of every severity shows that the error above is the single line written.
        QCOMPARE(log.lines().size(), 1);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_SoundFeedback)

} // namespace SoundFeedbackTests

#include "tst_SoundFeedback.moc"

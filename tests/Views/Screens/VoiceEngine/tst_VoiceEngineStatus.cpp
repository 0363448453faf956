/*
 * Checks the VoiceEngineStatus functions that turn a model's state into what the page shows: a row
 * action, an optional warning, the title of the warning's button and the closing note. Tables pair
 * a state with its expected results, and the test of the same name calls the functions directly,
 * with no managers, settings or event loop. Both engines go through functions of the same names,
 * but Parakeet's row action also depends on whether its files are on disk.
 */
#include "Views/Screens/VoiceEngine/VoiceEngineStatus.h"

#include "support/TestEntry.h"

#include <QTest>

namespace VoiceEngineStatusTests {

using namespace quorvik;
using namespace quorvik::VoiceEngineRowActions;
using Apple = AppleSpeechModelState;
using Parakeet = ParakeetModelState;
using PKind = ParakeetModelState::Kind;
using Warning = std::optional<VoiceEngineWarning>;
using WarningAction = VoiceEngineWarningAction;

namespace {

// The middle of each warning expected here. A full text reads, for example, "Parakeet model isn't
// loaded — dictation uses Quorvik Cloud until it is."
const QString dash = QStringLiteral(" \u2014 dictation uses Quorvik Cloud");

// Builds an expected warning from the part before the dash and the part after it. The ending
// brings its own leading space, as in " until it is.", because a plain "." must follow without
// one. Leaving out the action means a warning without a button.
Warning warning(const QString& prefix, const char* ending, std::optional<WarningAction> action = {})
{
    return VoiceEngineWarning { prefix + dash + QString::fromUtf8(ending), action };
}

} // namespace

class tst_VoiceEngineStatus : public QObject {
    Q_OBJECT
private slots:
    // The closing note names the engines as this platform has them and, against the
    // local backend, says that nothing leaves the computer.
    void footnote_data()
    {
        QTest::addColumn<BackendDeployment>("deployment");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("saysLocal");
        // Just the start of the text is compared, far enough to cover the engine names this
        // platform uses.
        QTest::newRow("hosted") << BackendDeployment::hosted
                                << QStringLiteral(
                                       "Every engine runs AI cleanup in the cloud before anything is pasted. "
                                       "With an on-device engine (PocketSphinx or Blazing Fast \u2013 "
                                       "English),")
                                << false;
        QTest::newRow("local backend") << BackendDeployment::local
                                       << QStringLiteral("Every engine's cleanup runs in the local backend on this "
                                                         "computer before anything is pasted.")
                                       << true;
    }
    void footnote()
    {
        QFETCH(BackendDeployment, deployment);
        QFETCH(QString, start);
        QFETCH(bool, saysLocal);
        const QString note = VoiceEngineStatus::footnote(deployment);
        QVERIFY2(note.startsWith(start), qPrintable(note));
        // The engine called Apple Speech in the code is presented as PocketSphinx here, so the
        // other name must not reach the user.
        QVERIFY(!note.contains(QStringLiteral("Apple")));
        // Works both ways: the local note must end with this promise and the hosted note must not.
        QCOMPARE(note.endsWith(QStringLiteral("Nothing leaves this computer.")), saysLocal);
    }

    void appleSpeech_data()
    {
        QTest::addColumn<Apple>("state");
        QTest::addColumn<VoiceEngineRowAction>("action");
        QTest::addColumn<Warning>("warning");
        // 0.42 goes in and 0.42 comes out; a change of scale between download and display does not
        // belong in this step.
        QTest::newRow("downloading: the progress unchanged, nothing to press")
            << Apple::downloading(0.42) << VoiceEngineRowAction(Downloading { 0.42 })
            << warning(QStringLiteral("PocketSphinx's English model is being installed"), " until it's ready.");
        // Retry takes the reason first, then the label. "disk full" appears in the row's reason,
        // while the warning keeps to a fixed sentence.
        QTest::newRow("failed: the message as the reason only, Retry")
            << Apple::failed(QStringLiteral("disk full"))
            << VoiceEngineRowAction(Retry { QStringLiteral("disk full"), QStringLiteral("Download failed") })
            << warning(QStringLiteral("PocketSphinx's English model (Debian's pocketsphinx-en-us) isn't installed"),
                   " until it is.", WarningAction::retry);
        // Waiting or pressing a button cannot cure this state or the next, so their warnings have
        // no action and end in "." without an "until".
        QTest::newRow("built without PocketSphinx")
            << Apple::unsupportedOS() << VoiceEngineRowAction(Unavailable { QStringLiteral("Requires PocketSphinx") })
            << warning(QStringLiteral("This copy of Quorvik was built without PocketSphinx"), ".");
        QTest::newRow("no English") << Apple::unsupportedLocale()
                                    << VoiceEngineRowAction(
                                           Unavailable { QStringLiteral("Not supported on this computer") })
                                    << warning(QStringLiteral("PocketSphinx has no US English model on this computer"),
                                           ".");
        // Warning() is an empty optional: while the check runs it is not known that anything is
        // wrong, so nothing is shown.
        QTest::newRow("checking") << Apple::checking() << VoiceEngineRowAction(Checking {}) << Warning();
        // The row offers Activate, not a download of its own, because activating installs the
        // model first.
        QTest::newRow("not downloaded: the same text as failed, Download")
            << Apple::notDownloaded() << VoiceEngineRowAction(Activate {})
            << warning(QStringLiteral("PocketSphinx's English model (Debian's pocketsphinx-en-us) isn't installed"),
                   " until it is.", WarningAction::download);
        // Same row action as not downloaded; the absent warning is what tells the two apart.
        QTest::newRow("ready") << Apple::ready() << VoiceEngineRowAction(Activate {}) << Warning();
    }
    void appleSpeech()
    {
        QFETCH(Apple, state);
        QFETCH(VoiceEngineRowAction, action);
        // Inside this body the fetched value hides the helper function of the same name, so the
        // call below has to be qualified.
        QFETCH(Warning, warning);
        // Compared with == inside QVERIFY, so a mismatch reports the table row but not the two
        // actions.
        QVERIFY(VoiceEngineStatus::rowAction(state) == action);
        QCOMPARE(VoiceEngineStatus::warning(state), warning);
    }

    // The on-disk flag changes the failed label only.
    void parakeet_data()
    {
        // Each state is listed once with two expected actions, one for each value of the on-disk
        // flag.
        QTest::addColumn<Parakeet>("state");
        QTest::addColumn<VoiceEngineRowAction>("offDisk");
        QTest::addColumn<VoiceEngineRowAction>("onDisk");
        QTest::addColumn<Warning>("warning");
        const QString message = QStringLiteral("The Parakeet model couldn't load. Try again to re-download it.");
        QTest::newRow("downloading") << Parakeet::downloading(0.42) << VoiceEngineRowAction(Downloading { 0.42 })
                                     << VoiceEngineRowAction(Downloading { 0.42 })
                                     << warning(QStringLiteral("Parakeet model is downloading"), " until it's ready.");
        // With the files absent the label is "Download failed"; with them present the download had
        // succeeded, so it is "Load failed". Reason and warning are the same in both cases.
        QTest::newRow("failed") << Parakeet::failed(message)
                                << VoiceEngineRowAction(Retry { message, QStringLiteral("Download failed") })
                                << VoiceEngineRowAction(Retry { message, QStringLiteral("Load failed") })
                                << warning(QStringLiteral("Parakeet model isn't ready"), " until it is.",
                                       WarningAction::retry);
        // One value for both columns: without the runtime, having the files makes no difference.
        const VoiceEngineRowAction runtime = Unavailable { QStringLiteral("Requires the Parakeet runtime") };
        QTest::newRow("no runtime") << Parakeet::of(PKind::unsupportedHardware) << runtime << runtime
                                    << warning(QStringLiteral("Parakeet requires its runtime"), ".");
        QTest::newRow("checking") << Parakeet::of(PKind::checking) << VoiceEngineRowAction(Checking {})
                                  << VoiceEngineRowAction(Checking {}) << Warning();
        QTest::newRow("not downloaded") << Parakeet::of(PKind::notDownloaded) << VoiceEngineRowAction(Activate {})
                                        << VoiceEngineRowAction(Activate {})
                                        << warning(QStringLiteral("Parakeet model isn't downloaded"), " until it is.",
                                               WarningAction::download);
        // Files on disk are not enough for dictation, so this still warns, but the button loads
        // instead of downloading.
        QTest::newRow("downloaded, not loaded")
            << Parakeet::of(PKind::downloaded) << VoiceEngineRowAction(Activate {}) << VoiceEngineRowAction(Activate {})
            << warning(QStringLiteral("Parakeet model isn't loaded"), " until it is.", WarningAction::load);
        // The row looks the same as for checking, yet here a warning is due: the model is known
        // not to be usable yet.
        QTest::newRow("loading: a spinner, a warning without a button")
            << Parakeet::of(PKind::loading) << VoiceEngineRowAction(Checking {}) << VoiceEngineRowAction(Checking {})
            << warning(QStringLiteral("Parakeet model is loading"), " until it's ready.");
        QTest::newRow("ready") << Parakeet::of(PKind::ready) << VoiceEngineRowAction(Activate {})
                               << VoiceEngineRowAction(Activate {}) << Warning();
    }
    void parakeet()
    {
        QFETCH(Parakeet, state);
        QFETCH(VoiceEngineRowAction, offDisk);
        QFETCH(VoiceEngineRowAction, onDisk);
        QFETCH(Warning, warning);
        // Both flag values run for every state, so a label that began to depend on the flag
        // elsewhere would show up.
        QVERIFY(VoiceEngineStatus::rowAction(state, false) == offDisk);
        QVERIFY(VoiceEngineStatus::rowAction(state, true) == onDisk);
        QCOMPARE(VoiceEngineStatus::warning(state), warning);
    }

    void actionTitles()
    {
        // These are the texts the screen puts on its repair button, for example Load when
        // Parakeet's files are there but not in memory.
        QCOMPARE(VoiceEngineStatus::title(WarningAction::download), QStringLiteral("Download"));
        QCOMPARE(VoiceEngineStatus::title(WarningAction::retry), QStringLiteral("Retry"));
        QCOMPARE(VoiceEngineStatus::title(WarningAction::load), QStringLiteral("Load"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VoiceEngineStatus)

} // namespace VoiceEngineStatusTests

#include "tst_VoiceEngineStatus.moc"

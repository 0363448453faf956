/*
 * Drives VoiceEngineScreenModel through its public calls and checks what it shows and what gets
 * stored. A test builds a Page, sets a starting state on the fakes, acts on the model, then reads
 * back the rows, hero card, warning and selection. Installs, downloads and loads finish through
 * the event loop, so the fakes can hold them part-way: the test looks at the state in between,
 * releases the work and waits with a QTRY macro for the end. Starting states and holds have to be
 * set before the call that acts on them.
 */
#include "Config/UserDefaults.h"
#include "Dictation/VoiceEngineSettings.h"
#include "OnDevice/Parakeet/ParakeetEnginePolicy.h"
#include "OnDevice/Parakeet/ParakeetModelManager.h"
#include "OnDevice/SystemRecognizer/AppleSpeechModelManager.h"
#include "Views/Screens/VoiceEngine/VoiceEngineScreenModel.h"

#include "support/FakeSpeechAssetInventory.h"
#include "support/ManualSleep.h"
#include "support/ScriptedParakeetBackend.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

namespace VoiceEngineScreenModelTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace quorvik::VoiceEngineRowActions;
using AssetStatus = SpeechAssetInventory::Status;
using PKind = ParakeetModelState::Kind;
using Status = VoiceEngineRowModel::Status;
using Engines = QList<VoiceEngine>;

namespace {

// The settings key the choice is saved under. Reading it back shows that a selection reached the
// store, not just the settings object.
const QString key = QStringLiteral("voiceEngine.selected");

// The page over the real settings, model managers and policy, with the system
// recogniser's inventory and the Parakeet model's files scripted.
struct Page {
    // Members are destroyed in reverse order, so the model goes before the policy, managers and
    // settings it was built from, and those before the fakes and the defaults. Keep that order
    // when adding a member.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    FakeSpeechAssetInventory inventory;
    ManualSleep sleep;
    QTemporaryDir models;
    ScriptedParakeetBackend parakeetFiles;
    std::unique_ptr<VoiceEngineSettings> settings;
    std::unique_ptr<AppleSpeechModelManager> apple;
    std::unique_ptr<ParakeetModelManager> parakeet;
    std::unique_ptr<ParakeetEnginePolicy> policy;
    std::unique_ptr<VoiceEngineScreenModel> model;
    // Shared with inventory.request, which hands this same object to whoever installs. The test
    // keeps its own handle to watch running, set outcome and call release().
    std::shared_ptr<FakeSpeechAssetInstallation> installation = std::make_shared<FakeSpeechAssetInstallation>();

    // With parakeetRuns false the Parakeet manager reports an engine that cannot run on this
    // computer.
    explicit Page(VoiceEngine selected = VoiceEngine::cloud, bool parakeetRuns = true)
    {
        // Written before the settings object exists, so it starts from this value as it would from
        // a choice saved by an earlier run.
        defaults->setValue(key, VoiceEngines::rawValue(selected));
        settings = std::make_unique<VoiceEngineSettings>(*defaults);
        // The locale is fixed and the sleep is driven by hand, so results depend neither on the
        // computer's language nor on real time.
        apple = std::make_unique<AppleSpeechModelManager>(inventory,
            AppleSpeechModelManager::Collaborators { [] { return QStringLiteral("en-US"); }, sleep.sleep() });
        parakeet = std::make_unique<ParakeetModelManager>(models.path(), parakeetRuns, parakeetFiles.backend());
        policy = std::make_unique<ParakeetEnginePolicy>(*settings, *parakeet);
        model = std::make_unique<VoiceEngineScreenModel>(*settings, *apple, *parakeet, *policy);
        inventory.request = std::shared_ptr<SpeechAssetInstallation>(installation);
        // A finished install has to change what the inventory reports, or a later status query
        // would still say supported. A failed outcome leaves the status alone. The lambda captures
        // this, so a Page must stay where it was built.
        installation->onInstalled = [this] {
            if (installation->outcome)
                inventory.currentStatus = AssetStatus::installed;
        };
    }
    // The system model's state as the launch's refresh left it.
    void appleIs(AssetStatus status)
    {
        // Changing the fake alone does not tell the manager; the refresh does, and waitFor runs it
        // to its end so the state is settled on return.
        inventory.currentStatus = status;
        QCoro::waitFor(apple->refresh());
    }
    // Asks the settings, not the model, so it still works after the model has been destroyed. The
    // two helpers below need the model alive.
    VoiceEngine selected() const { return settings->selected(); }
    Status status(VoiceEngine engine) const { return model->row(engine)->status(); }
    bool previewed(VoiceEngine engine) const { return model->row(engine)->isPreviewed(); }
};

} // namespace

class tst_VoiceEngineScreenModel : public QObject {
    Q_OBJECT
private slots:
    void firstAppearanceWithTheCloud()
    {
        Page page;
        QCOMPARE(page.model->heroEngine(), VoiceEngine::cloud);
        QVERIFY(page.model->activeRow()->isActive());
        QVERIFY(page.previewed(VoiceEngine::cloud));
        // The active engine is left out and the others keep their order: Cloud active gives Apple
        // Speech, Parakeet, while Parakeet active gives Cloud, Apple Speech.
        QCOMPARE(page.model->availableEngines(), (Engines { VoiceEngine::appleSpeech, VoiceEngine::parakeet }));
        QVERIFY(!page.model->hasWarning());
        QCOMPARE(page.model->hero().title, QStringLiteral("Quorvik Cloud"));
    }

    // A click moves the hero card and the highlight, never the selection.
    void previewing()
    {
        Page page;
        page.model->preview(QStringLiteral("parakeet"));
        QCOMPARE(page.model->heroEngine(), VoiceEngine::parakeet);
        QVERIFY(page.previewed(VoiceEngine::parakeet));
        QVERIFY(!page.previewed(VoiceEngine::cloud));
        // Checked while the hero card is on Parakeet, so a preview that also selected would fail
        // here.
        QCOMPARE(page.selected(), VoiceEngine::cloud);
        page.model->preview(QStringLiteral("cloud"));
        QCOMPARE(page.model->heroEngine(), VoiceEngine::cloud);
        QVERIFY(page.previewed(VoiceEngine::cloud) && !page.previewed(VoiceEngine::parakeet));
        // Names are matched by case: "parakeet" is an engine, "Parakeet" is not.
        page.model->preview(QStringLiteral("Parakeet")); // no such engine: nothing
        QCOMPARE(page.model->heroEngine(), VoiceEngine::cloud);
    }

    void activatingTheCloudSelectsItAtOnce()
    {
        Page page(VoiceEngine::appleSpeech);
        page.appleIs(AssetStatus::installed);
        // The checks that follow do not wait: Cloud has nothing to install, so the selection, the
        // stored text and the rows have changed by the time activate returns.
        page.model->activate(QStringLiteral("cloud"));
        QCOMPARE(page.selected(), VoiceEngine::cloud);
        QCOMPARE(page.defaults->stringValue(key), QStringLiteral("cloud"));
        QCOMPARE(page.model->availableEngines(), (Engines { VoiceEngine::appleSpeech, VoiceEngine::parakeet }));
        QCOMPARE(page.model->activeRow()->engineValue(), VoiceEngine::cloud);
    }

    void activatingAppleSpeechWhenReadyInstallsNothing()
    {
        Page page;
        page.appleIs(AssetStatus::installed);
        page.model->activate(VoiceEngine::appleSpeech);
        QTRY_COMPARE(page.selected(), VoiceEngine::appleSpeech);
        // No installation was asked for, because the manager already knew the model was installed.
        QVERIFY(page.inventory.requestQueries.isEmpty());
        QVERIFY(!page.model->hasWarning());
    }

    // The hero card moves at once; the selection only once the install says it is ready.
    void activatingAppleSpeechInstallsFirst_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("installed") << true;
        QTest::newRow("failed") << false;
    }
    void activatingAppleSpeechInstallsFirst()
    {
        QFETCH(bool, succeeds);
        Page page;
        // Supported means the model can be installed but is not there yet, so activating has to go
        // through an install.
        page.appleIs(AssetStatus::supported);
        if (!succeeds)
            page.installation->outcome = tl::unexpected(QStringLiteral("no space left"));
        page.model->activate(VoiceEngine::appleSpeech);
        QCOMPARE(page.model->heroEngine(), VoiceEngine::appleSpeech);
        // Once running, the install stays held until release(), so the two checks below see the
        // middle state: the row downloading, the selection still Cloud.
        QTRY_VERIFY(page.installation->running);
        QCOMPARE(page.selected(), VoiceEngine::cloud);
        QCOMPARE(page.status(VoiceEngine::appleSpeech), Status::downloading);
        page.installation->release();
        if (succeeds) {
            QTRY_COMPARE(page.selected(), VoiceEngine::appleSpeech);
            QVERIFY(!page.model->hasWarning());
        } else {
            // The wait comes first for a reason: the selection is Cloud from the start, so
            // checking it before the failure was handled would prove nothing.
            QTRY_COMPARE(page.status(VoiceEngine::appleSpeech), Status::retry);
            QCOMPARE(page.selected(), VoiceEngine::cloud);
            QCOMPARE(page.model->row(VoiceEngine::appleSpeech)->label(), QStringLiteral("Download failed"));
            QCOMPARE(page.model->row(VoiceEngine::appleSpeech)->reason(), QStringLiteral("no space left"));
            // The card stays on the engine that was clicked, although Cloud is still the one in
            // use.
            QCOMPARE(page.model->heroEngine(), VoiceEngine::appleSpeech);
        }
    }

    // A choice made while the system model installs wins over the older click.
    void aChoiceMadeDuringTheInstallWins()
    {
        // Three different engines are involved: Parakeet at the start, Apple Speech clicked first,
        // Cloud clicked second. Ending on Cloud can therefore come only from the second click.
        Page page(VoiceEngine::parakeet);
        page.appleIs(AssetStatus::supported);
        page.model->activate(VoiceEngine::appleSpeech);
        QTRY_VERIFY(page.installation->running);
        page.model->activate(VoiceEngine::cloud);
        page.installation->release();
        // Waits on the manager, since the selection is already Cloud. When the model is ready the
        // older activation has had its install succeed and must still leave the choice alone.
        QTRY_VERIFY(page.apple->state().isReady());
        QCOMPARE(page.selected(), VoiceEngine::cloud);
        QCOMPARE(page.defaults->stringValue(key), QStringLiteral("cloud"));
    }

    // The install runs on when the page goes; it still selects, and the page is not touched.
    void anActivationOutlivesThePage()
    {
        Page page;
        page.appleIs(AssetStatus::supported);
        page.model->activate(VoiceEngine::appleSpeech);
        QTRY_VERIFY(page.installation->running);
        // Destroys the model while its activation is suspended in the install. Settings and
        // manager live on in Page, and what resumes may use only those.
        page.model.reset();
        page.installation->release();
        QTRY_COMPARE(page.selected(), VoiceEngine::appleSpeech);
    }

    void parakeetThenTheCloudBeforeItIsReady()
    {
        Page page(VoiceEngine::appleSpeech);
        page.appleIs(AssetStatus::installed);
        // Keeps the download unfinished until releaseDownload is emitted, which leaves room to
        // report progress and change the choice.
        page.parakeetFiles.holdDownload = true;
        page.model->activate(VoiceEngine::parakeet);
        QTRY_COMPARE(page.parakeetFiles.downloads, 1);
        // The row shows twice the fraction reported in this phase: 0.21 becomes 0.42, hence 42%.
        page.parakeetFiles.relay->handler()({ ParakeetDownloadProgress::Phase::downloading, 0.21, 0, 1 });
        QTRY_COMPARE(page.model->row(VoiceEngine::parakeet)->downloadingText(), QStringLiteral("Downloading 42%"));
        page.model->activate(VoiceEngine::cloud);
        emit page.parakeetFiles.releaseDownload();
        // The load no longer wanted is skipped: the files stay, nothing is in memory.
        QTRY_COMPARE(page.parakeet->state().kind, PKind::downloaded);
        QVERIFY(!page.parakeet->hasTranscriber());
        QCOMPARE(page.selected(), VoiceEngine::cloud);
    }

    void parakeetSelectedOnlyOnceLoaded()
    {
        Page page;
        // Only the load is held. The download before it runs through by itself, so the activation
        // stops at the last step before selecting.
        page.parakeetFiles.holdLoad = true;
        page.model->activate(VoiceEngine::parakeet);
        // A load in progress gives the row the checking status.
        QTRY_COMPARE(page.status(VoiceEngine::parakeet), Status::checking);
        QCOMPARE(page.selected(), VoiceEngine::cloud);
        emit page.parakeetFiles.releaseLoad();
        QTRY_COMPARE(page.selected(), VoiceEngine::parakeet);
        QCOMPARE(page.defaults->stringValue(key), QStringLiteral("parakeet"));
        QCOMPARE(page.model->activeRow()->engineValue(), VoiceEngine::parakeet);
        QCOMPARE(page.model->availableEngines(), (Engines { VoiceEngine::cloud, VoiceEngine::appleSpeech }));
    }

    // On disk, not loaded: Load, then the loading text without a button, then nothing.
    void repairingTheActiveParakeet()
    {
        Page page(VoiceEngine::parakeet);
        // Files on disk plus a refresh put the manager in the downloaded state: nothing to fetch,
        // but nothing in memory either, so the warning offers Load.
        page.parakeetFiles.onDisk = true;
        page.parakeet->refresh();
        QCOMPARE(page.model->warningActionTitle(), QStringLiteral("Load"));
        page.parakeetFiles.holdLoad = true;
        page.model->repairActiveEngine();
        QTRY_COMPARE(page.parakeet->state().kind, PKind::loading);
        QVERIFY(page.model->warningMessage().startsWith(QStringLiteral("Parakeet model is loading")));
        // An empty title means the warning has no button, so a repair under way cannot be started
        // again from it.
        QCOMPARE(page.model->warningActionTitle(), QString());
        emit page.parakeetFiles.releaseLoad();
        QTRY_VERIFY(!page.model->hasWarning());
        QCOMPARE(page.selected(), VoiceEngine::parakeet);
    }

    void repairingTheActiveAppleSpeech()
    {
        Page page(VoiceEngine::appleSpeech);
        page.appleIs(AssetStatus::supported);
        QCOMPARE(page.model->warningActionTitle(), QStringLiteral("Download"));
        // The same call as for Parakeet: the active engine and its state decide the work, here an
        // install instead of a load.
        page.model->repairActiveEngine();
        QTRY_VERIFY(page.installation->running);
        QVERIFY(
            page.model->warningMessage().startsWith(QStringLiteral("PocketSphinx's English model is being installed")));
        QCOMPARE(page.model->warningActionTitle(), QString());
        page.installation->release();
        QTRY_VERIFY(!page.model->hasWarning());
    }

    // An engine that cannot run here stays listed with its reason; selected, it warns
    // without a button.
    void anEngineThatCannotRunHere()
    {
        Page page(VoiceEngine::cloud, false);
        // Availability outranks status: the inventory says supported on the next line, yet the row
        // ends up unavailable.
        page.inventory.available = false;
        page.appleIs(AssetStatus::supported);
        page.parakeet->refresh();
        QCOMPARE(page.status(VoiceEngine::parakeet), Status::unavailable);
        QCOMPARE(page.model->row(VoiceEngine::parakeet)->opacity(), 0.55);
        QCOMPARE(page.status(VoiceEngine::appleSpeech), Status::unavailable);
        // Selected straight through the settings, so the engine becomes active without an
        // activation having to succeed.
        page.settings->select(VoiceEngine::parakeet);
        // Active outranks unavailable in the row status; the reason it cannot run moves to the
        // warning.
        QCOMPARE(page.status(VoiceEngine::parakeet), Status::active);
        QCOMPARE(page.model->warningMessage(),
            QStringLiteral("Parakeet requires its runtime \u2014 dictation uses Quorvik Cloud."));
        QCOMPARE(page.model->warningActionTitle(), QString());
    }

    // Showing the page looks at the Parakeet files each time, and at the system model
    // unless it is being worked on or cannot run here.
    void showing_data()
    {
        QTest::addColumn<QString>("appleState");
        QTest::addColumn<bool>("appleRefreshed");
        QTest::newRow("not downloaded") << "notDownloaded" << true;
        QTest::newRow("ready") << "ready" << true;
        // This value has no branch in the test body: a Page whose system model was never refreshed
        // stands for it.
        QTest::newRow("checking") << "checking" << false;
        QTest::newRow("downloading") << "downloading" << false;
        QTest::newRow("built without the recogniser") << "unsupportedOS" << false;
    }
    void showing()
    {
        QFETCH(QString, appleState);
        QFETCH(bool, appleRefreshed);
        Page page;
        if (appleState == QLatin1String("notDownloaded"))
            page.appleIs(AssetStatus::supported);
        else if (appleState == QLatin1String("ready"))
            page.appleIs(AssetStatus::installed);
        else if (appleState == QLatin1String("downloading")) {
            page.appleIs(AssetStatus::supported);
            page.model->activate(VoiceEngine::appleSpeech);
            QTRY_VERIFY(page.installation->running);
        } else if (appleState == QLatin1String("unsupportedOS")) {
            page.inventory.available = false;
            page.appleIs(AssetStatus::supported);
        }
        // Counted after the set-up, whose own refresh can add queries; what matters is the
        // increase caused by show().
        const qsizetype statusQueries = page.inventory.statusQueries.size();
        const int fileChecks = page.parakeetFiles.existChecks;
        page.model->show();
        QCOMPARE(page.parakeetFiles.existChecks, fileChecks + 1);
        QCOMPARE(page.status(VoiceEngine::parakeet), Status::activate);
        // A refresh may reach the inventory only once the event loop runs, so the extra query is
        // waited for.
        if (appleRefreshed)
            QTRY_VERIFY(page.inventory.statusQueries.size() > statusQueries);
        else
            QCOMPARE(page.inventory.statusQueries.size(), statusQueries);
        // Lets a held install finish, so that no activation is still suspended on it when Page is
        // destroyed.
        if (page.installation->running)
            page.installation->release();
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VoiceEngineScreenModel)

} // namespace VoiceEngineScreenModelTests

#include "tst_VoiceEngineScreenModel.moc"

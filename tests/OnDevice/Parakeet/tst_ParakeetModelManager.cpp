/*
 * Checks the model manager's states, log lines and calls against a scripted backend that counts
 * existence checks, downloads and loads and does no real work. A typical test calls make, sets
 * what the script should report, hold or fail, then calls refresh, install, load or unload and
 * compares the published state with the counts. Held downloads and loads stay suspended until the
 * test emits the script's release signal, which lets it act in the middle of an operation. The
 * script has to outlive the manager that uses its backend.
 */
#include "OnDevice/Parakeet/ParakeetModelManager.h"
#include "support/FakeParakeetRuntime.h"
#include "support/LogCapture.h"
#include "support/ScriptedParakeetBackend.h"
#include "support/TestEntry.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace ParakeetModelManagerTests {

using namespace quorvik;
using namespace quorvik::test;
using Kind = ParakeetModelState::Kind;

class tst_ParakeetModelManager : public QObject {
    Q_OBJECT

    QTemporaryDir m_models;
    // Declared before the manager, so that it is also destroyed after it if cleanup does not run.
    std::unique_ptr<ScriptedParakeetBackend> m_script;
    std::unique_ptr<ParakeetModelManager> m_manager;

    // Meant to be called once per test: it replaces the script first, and cleanup has by then
    // removed the manager that used the old one. The reference stays valid until cleanup.
    ParakeetModelManager& make(bool supported = true)
    {
        m_script = std::make_unique<ScriptedParakeetBackend>();
        m_manager = std::make_unique<ParakeetModelManager>(m_models.path(), supported, m_script->backend());
        return *m_manager;
    }
    static const QString category() { return QStringLiteral("parakeet-model"); }

private slots:
    // One temporary folder serves the whole run. Removing it recursively also deletes the folder
    // itself, so it is made again for the next test.
    void init() { QDir(m_models.path()).removeRecursively(), QDir().mkpath(m_models.path()); }
    void cleanup()
    {
        m_manager.reset();
        m_script.reset();
    }

    void theModelFolderIsNamedAfterTheArchive()
    {
        auto& m = make();
        QCOMPARE(m.modelDirectory(), m_models.path() + QStringLiteral("/sherpa-onnx-nemo-parakeet-tdt-0.6b-v2-int8"));
        // A new manager has not looked at the disk: it reports checking until a refresh, install
        // or load.
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::checking));
        QCOMPARE(m_script->existChecks, 0);
    }

    void unsupportedHardwareTouchesNothing()
    {
        LogCapture log(category());
        auto& m = make(false);
        // With a plain false the answer is known at construction, so there is no checking state
        // first.
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::unsupportedHardware));
        QVERIFY(!QCoro::waitFor(m.install()));
        QVERIFY(!QCoro::waitFor(m.load()));
        QSignalSpy published(&m, &ParakeetModelStatus::stateChanged);
        m.refresh();
        // The refresh publishes once although the state stays the same, so a listener that
        // connected late still gets an answer.
        QCOMPARE(published.size(), 1);
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::unsupportedHardware));
        // The counts can't be negative, so a sum of zero means that none of the three calls was
        // made.
        QCOMPARE(m_script->existChecks + m_script->downloads + m_script->loads, 0);
        QVERIFY(log.lines().isEmpty());
    }

    // The speech library is asked whether it runs here by the first refresh, install or
    // load, once, and never at construction.
    void theLibraryIsAskedOnceByTheFirstNeed_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<int>("state");
        // There is no row for an install on hardware that runs the library: it would download, and
        // the test expects no download in any row.
        QTest::newRow("refresh, runs") << QStringLiteral("refresh") << true << int(Kind::notDownloaded);
        QTest::newRow("refresh, cannot run") << QStringLiteral("refresh") << false << int(Kind::unsupportedHardware);
        QTest::newRow("load, runs") << QStringLiteral("load") << true << int(Kind::notDownloaded);
        QTest::newRow("load, cannot run") << QStringLiteral("load") << false << int(Kind::unsupportedHardware);
        QTest::newRow("install, cannot run") << QStringLiteral("install") << false << int(Kind::unsupportedHardware);
    }
    // Hands the manager a function in place of the bool that make passes, and counts its calls.
    // Whichever method comes first must trigger the question; later ones must reuse the answer.
    void theLibraryIsAskedOnceByTheFirstNeed()
    {
        QFETCH(QString, first);
        QFETCH(bool, runs);
        QFETCH(int, state);
        m_script = std::make_unique<ScriptedParakeetBackend>();
        int probes = 0;
        // A local, so it is gone before cleanup destroys the script behind its backend.
        ParakeetModelManager m(
            m_models.path(),
            [&] {
                ++probes;
                return runs;
            },
            m_script->backend());
        QCOMPARE(probes, 0);
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::checking));
        if (first == u"refresh")
            m.refresh();
        else if (first == u"load")
            QVERIFY(!QCoro::waitFor(m.load()));
        else
            QVERIFY(!QCoro::waitFor(m.install()));
        QCOMPARE(probes, 1);
        QCOMPARE(m.state().kind, Kind(state));
        // A second round through refresh and load, to show that the first answer is kept whether
        // it was yes or no.
        m.refresh();
        QVERIFY(!QCoro::waitFor(m.load()));
        QCOMPARE(probes, 1);
        QCOMPARE(m.state().kind, runs ? Kind::notDownloaded : Kind::unsupportedHardware);
        QCOMPARE(m_script->downloads, 0);
    }

    void refreshPublishesWhatIsOnDisk()
    {
        LogCapture log(category());
        auto& m = make();
        m.refresh();
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::notDownloaded));
        // The script's flag stands for the files; nothing is written to the temporary folder.
        m_script->onDisk = true;
        m.refresh();
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::downloaded));
        QVERIFY(m.isModelOnDisk());
        QCOMPARE(log.lines(),
            (QStringList {
                QStringLiteral("Parakeet model on disk: false"), QStringLiteral("Parakeet model on disk: true") }));
    }

    void installDownloadsThenLoadsWithItsLines()
    {
        LogCapture log(category());
        auto& m = make();
        QVERIFY(QCoro::waitFor(m.install()));
        QVERIFY(m.isReady() && m.hasTranscriber() && m.transcriber());
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::ready));
        QCOMPARE(m_script->downloads, 1);
        const QStringList lines = log.lines();
        // Exactly four lines for download and load together; an extra one would fail here.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("Parakeet model download started → ") + m.modelDirectory());
        QCOMPARE(lines[1], QStringLiteral("Parakeet model downloaded in 0 s"));
        QCOMPARE(lines[2], QStringLiteral("Parakeet model loading"));
        // Only the start is compared, because the time that follows varies from run to run.
        QVERIFY(lines[3].startsWith(QStringLiteral("⏱ Parakeet model ready in ")));
        // Already ready: nothing runs again.
        QVERIFY(QCoro::waitFor(m.install()));
        QCOMPARE(m_script->loads, 1);
        // Ready whatever the state said before.
        m.refresh();
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::ready));
    }

    // Follows one held download through progress, a refresh, failure and a late report. The
    // fraction may move the state only while the download is running.
    void progressOnlyRaisesTheDownloadingFraction()
    {
        auto& m = make();
        m_script->holdDownload = true;
        auto installing = m.install();
        // The install runs up to the held download before it returns, so the state can be checked
        // at once, without the event loop.
        QCOMPARE(m.state(), ParakeetModelState::downloading(0.0));
        // Kept in a local so that it can still be called after the download has ended.
        auto handler = m_script->relay->handler();
        // A reported fraction of 0.25 shows as 0.5 in the state, so the manager does not publish
        // the reported number as it stands.
        handler({ ParakeetDownloadProgress::Phase::downloading, 0.25, 0, 1 });
        // The report reaches the state through the event loop, so the comparison is retried until
        // it does.
        QTRY_COMPARE(m.state(), ParakeetModelState::downloading(0.5));
        // A refresh leaves the download alone and looks at no file.
        const int checks = m_script->existChecks;
        m.refresh();
        QCOMPARE(m.state(), ParakeetModelState::downloading(0.5));
        QCOMPARE(m_script->existChecks, checks);
        // Set while the download is held; the script decides the outcome when it is released.
        m_script->downloadSucceeds = false;
        emit m_script->releaseDownload();
        QVERIFY(!QCoro::waitFor(std::move(installing)));
        QCOMPARE(m.state(), ParakeetModelState::failed(QString::fromUtf8(ParakeetModelManager::downloadFailedMessage)));
        // A report that arrives after the failure must not replace the message with a downloading
        // state. The events are run first, so that a queued update would show up.
        handler({ ParakeetDownloadProgress::Phase::compiling, 1, 1, 1 });
        QCoreApplication::processEvents();
        QCOMPARE(m.state().kind, Kind::failed);
        // No files: the message goes; with files it would stay.
        m.refresh();
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::notDownloaded));
    }

    void failedStateSurvivesARefreshWithFiles()
    {
        auto& m = make();
        m_script->onDisk = true;
        // One outcome per load, used in order; this single load fails.
        m_script->loadOutcomes = { false };
        QVERIFY(!QCoro::waitFor(m.load()));
        const auto failed = ParakeetModelState::failed(QString::fromUtf8(ParakeetModelManager::loadFailedMessage));
        QCOMPARE(m.state(), failed);
        // The files are there, so a refresh alone would say downloaded, which would hide why the
        // model is not ready.
        m.refresh();
        QCOMPARE(m.state(), failed);
    }

    void downloadFailureLogsAndFails()
    {
        LogCapture log(category());
        auto& m = make();
        m_script->downloadSucceeds = false;
        QVERIFY(!QCoro::waitFor(m.install()));
        // The line joins the manager's own words with the backend's description of the error.
        QVERIFY(log.lines(LogSeverity::error)
                    .contains(QStringLiteral(
                        "Parakeet model download failed: The network failed during the model download: offline")));
        QVERIFY(!m.isModelOnDisk());
        QCOMPARE(m_script->loads, 0);
    }

    // Three callers share one operation: while the first install is held, the second and the load
    // wait for it, and all three get its result.
    void twoInstallsDownloadOnce()
    {
        auto& m = make();
        m_script->holdDownload = true;
        auto first = m.install();
        auto second = m.install();
        auto third = m.load(); // waits for the install too
        // Released only after all three have started, so that they really overlap.
        emit m_script->releaseDownload();
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        QVERIFY(QCoro::waitFor(std::move(third)));
        QCOMPARE(m_script->downloads, 1);
        QCOMPARE(m_script->loads, 1);
    }

    // A load uses what is on disk; fetching is left to install. With no files it fails and says
    // notDownloaded, not failed.
    void loadWithoutFilesNeverDownloads()
    {
        auto& m = make();
        QVERIFY(!QCoro::waitFor(m.load()));
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::notDownloaded));
        QVERIFY(!m.isModelOnDisk());
        QCOMPARE(m_script->downloads, 0);
    }

    // Files that fail to load: one clean download, then the second load decides.
    void damagedFilesGetOneCleanCopy_data()
    {
        QTest::addColumn<bool>("secondLoadWorks");
        QTest::newRow("the clean copy loads") << true;
        QTest::newRow("the clean copy fails too") << false;
    }
    void damagedFilesGetOneCleanCopy()
    {
        QFETCH(bool, secondLoadWorks);
        LogCapture log(category());
        auto& m = make();
        m_script->onDisk = true;
        // The first load fails and the row decides the second. A third attempt would be seen in
        // the count of loads below.
        m_script->loadOutcomes = { false, secondLoadWorks };
        // The script only pretends that files exist, so a real folder is made here to let the test
        // see the manager delete it.
        QVERIFY(QDir().mkpath(m.modelDirectory()));
        QFile stale(m.modelDirectory() + QStringLiteral("/encoder.int8.onnx"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QCOMPARE(QCoro::waitFor(m.install()), secondLoadWorks);
        QCOMPARE(m_script->downloads, 1);
        QCOMPARE(m_script->loads, 2);
        // The scripted download creates no folder, so its absence shows that the old one was
        // deleted.
        QVERIFY(!QFileInfo::exists(m.modelDirectory())); // removed before the download
        const QStringList errors = log.lines(LogSeverity::error);
        QCOMPARE(errors.count(QStringLiteral("Parakeet model on disk failed to load — downloading a clean copy")), 1);
        // The first failure is logged in both rows; a second line appears only when the clean copy
        // fails too.
        QCOMPARE(errors.filter(QStringLiteral("Parakeet model load failed: ")).size(), secondLoadWorks ? 1 : 2);
        if (!secondLoadWorks)
            QCOMPARE(m.state(), ParakeetModelState::failed(QString::fromUtf8(ParakeetModelManager::loadFailedMessage)));
    }

    // The load can't be stopped halfway, so unload changes the state at once and the result is
    // thrown away when it arrives.
    void unloadDuringALoadDiscardsIt()
    {
        LogCapture log(category());
        auto& m = make();
        m_script->onDisk = true;
        m_script->holdLoad = true;
        auto loading = m.install();
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::loading));
        m.unload();
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::downloaded));
        emit m_script->releaseLoad();
        // The install reports false although the load itself worked, because the model was given
        // up in the meantime.
        QVERIFY(!QCoro::waitFor(std::move(loading)));
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::downloaded));
        QVERIFY(!m.transcriber());
        QVERIFY(log.lines().contains(
            QStringLiteral("Parakeet model load finished after it was no longer wanted — discarding")));
    }

    // Here unload comes during the download: the download is left to finish and its files are
    // kept, but no load follows.
    void unloadDuringADownloadSkipsTheLoad()
    {
        LogCapture log(category());
        auto& m = make();
        m_script->holdDownload = true;
        auto installing = m.install();
        m.unload();
        emit m_script->releaseDownload();
        QVERIFY(!QCoro::waitFor(std::move(installing)));
        QCOMPARE(m_script->loads, 0);
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::downloaded));
        QVERIFY(log.lines().contains(QStringLiteral("Parakeet model no longer wanted — skipping load")));
    }

    void unloadWithNothingLoaded()
    {
        LogCapture log(category());
        auto& m = make();
        m.refresh();
        // The refresh logged its own line, which is dropped so that the check below covers unload
        // alone.
        log.reset();
        const qint64 before = m.generation();
        QSignalSpy published(&m, &ParakeetModelStatus::stateChanged);
        m.unload();
        // The generation goes up even with nothing loaded, while no state is published and no line
        // is logged.
        QCOMPARE(m.generation(), before + 1);
        QCOMPARE(published.size(), 0);
        QVERIFY(log.lines().isEmpty());
        // An earlier unload does not block a later install; it only affects work that was under
        // way.
        QVERIFY(QCoro::waitFor(m.install()));
        m.unload();
        QCOMPARE(m.state(), ParakeetModelState::of(Kind::downloaded));
        QCOMPARE(log.lines().last(), QStringLiteral("Parakeet model unloaded"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ParakeetModelManager)

} // namespace ParakeetModelManagerTests

#include "tst_ParakeetModelManager.moc"

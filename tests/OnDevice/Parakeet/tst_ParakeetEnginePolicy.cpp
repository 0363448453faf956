/*
 * Ties the chosen voice engine to the Parakeet model in memory. Choosing Parakeet loads a model
 * that is on disk but does not download one, choosing another engine unloads it, and activate()
 * installs the model and then selects the engine. A real ParakeetModelManager works on
 * ScriptedParakeetBackend, whose counters show the loads, downloads and file checks that took
 * place. Loads finish asynchronously, so tests wait for them with QTRY, while probes are counted
 * right after the call.
 */
#include "OnDevice/Parakeet/ParakeetEnginePolicy.h"
#include "OnDevice/Parakeet/ParakeetModelManager.h"
#include "support/LogCapture.h"
#include "support/ScriptedParakeetBackend.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

namespace ParakeetEnginePolicyTests {

using namespace quorvik;
using namespace quorvik::test;
using Kind = ParakeetModelState::Kind;

namespace {

// The choice as the settings keep it: a repeat of the current engine is no change.
class FakeChoice : public VoiceEngineChoice {
    Q_OBJECT
public:
    // Public so that make() can set the starting engine without a selectedChanged signal.
    VoiceEngine current = VoiceEngine::cloud;
    VoiceEngine selected() const override { return current; }
    void select(VoiceEngine engine) override
    {
        if (engine == current)
            return;
        // Stored before the signal goes out, so a slot that calls selected() already gets the new
        // engine.
        current = engine;
        emit selectedChanged(engine);
    }
};

} // namespace

class tst_ParakeetEnginePolicy : public QObject {
    Q_OBJECT

    QTemporaryDir m_models;
    std::unique_ptr<ScriptedParakeetBackend> m_script;
    std::unique_ptr<ParakeetModelManager> m_model;
    std::unique_ptr<FakeChoice> m_choice;
    std::unique_ptr<ParakeetEnginePolicy> m_policy;
    int m_probes = 0; // how often the speech library was asked whether it runs here

    // The starting engine is set before the policy is built, so the policy meets it as the
    // existing choice and not as a change. The probe always answers that the library runs here;
    // only the number of calls matters.
    void make(VoiceEngine selected, bool onDisk)
    {
        m_script = std::make_unique<ScriptedParakeetBackend>();
        m_script->onDisk = onDisk;
        m_probes = 0;
        m_model = std::make_unique<ParakeetModelManager>(
            m_models.path(),
            [this] {
                ++m_probes;
                return true;
            },
            m_script->backend());
        m_choice = std::make_unique<FakeChoice>();
        m_choice->current = selected;
        m_policy = std::make_unique<ParakeetEnginePolicy>(*m_choice, *m_model);
    }

private slots:
    void cleanup()
    {
        // Last built goes first, because the policy refers to the choice and the model. Left to
        // the next make(), the script would be replaced while the old model built on its backend
        // still existed.
        m_policy.reset();
        m_choice.reset();
        m_model.reset();
        m_script.reset();
    }

    // A load needs both conditions, Parakeet chosen and its files on disk. With either one missing
    // nothing is loaded, and missing files are not downloaded at launch.
    void startLoadsTheChosenModelFromDisk_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<bool>("loads");
        QTest::newRow("Parakeet, on disk") << int(VoiceEngine::parakeet) << true << true;
        QTest::newRow("Parakeet, not on disk") << int(VoiceEngine::parakeet) << false << false;
        QTest::newRow("cloud, on disk") << int(VoiceEngine::cloud) << true << false;
    }
    void startLoadsTheChosenModelFromDisk()
    {
        QFETCH(int, selected);
        QFETCH(bool, onDisk);
        QFETCH(bool, loads);
        LogCapture log(QStringLiteral("parakeet-model"));
        make(VoiceEngine(selected), onDisk);
        QCOMPARE(m_script->existChecks, 0); // constructing looks at nothing
        QCOMPARE(m_probes, 0);
        m_policy->start();
        if (VoiceEngine(selected) != VoiceEngine::parakeet) {
            // Another engine chosen: neither the library nor the files are looked at.
            QVERIFY(log.lines().isEmpty());
            QCOMPARE(m_probes, 0);
            QCOMPARE(m_script->existChecks, 0);
            QCOMPARE(m_model->state(), ParakeetModelState::of(Kind::checking));
            return;
        }
        QCOMPARE(m_probes, 1);
        QCOMPARE(log.lines().first(), QStringLiteral("Parakeet model on disk: %1").arg(onDisk ? "true" : "false"));
        const QString line = QStringLiteral("Parakeet is the selected engine — loading its model in the background");
        QCOMPARE(log.lines().contains(line), loads);
        if (loads)
            QTRY_VERIFY(m_model->isReady());
        QCOMPARE(m_script->loads, loads ? 1 : 0);
        QCOMPARE(m_script->downloads, 0);
    }

    // Launched on another engine, then Parakeet chosen (by another device's setting,
    // say): the library and the files are looked at then, once, and the model loads.
    void choosingParakeetLaterLooksOnceThenLoads_data()
    {
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<int>("loads");
        QTest::addColumn<int>("state");
        QTest::newRow("on disk") << true << 1 << int(Kind::ready);
        QTest::newRow("not on disk") << false << 0 << int(Kind::notDownloaded);
    }
    void choosingParakeetLaterLooksOnceThenLoads()
    {
        QFETCH(bool, onDisk);
        QFETCH(int, loads);
        QFETCH(int, state);
        make(VoiceEngine::cloud, onDisk);
        m_policy->start();
        QCOMPARE(m_probes, 0);
        m_choice->select(VoiceEngine::parakeet);
        // Checked without turning the event loop, so the probe has to run within select() itself.
        QCOMPARE(m_probes, 1);
        QTRY_COMPARE(m_model->state().kind, Kind(state));
        QCOMPARE(m_script->loads, loads);
        QCOMPARE(m_script->downloads, 0);
        m_choice->select(VoiceEngine::cloud);
        m_choice->select(VoiceEngine::parakeet);
        // Leaving unloads the model and coming back loads it again: 2 * 1 = 2 loads with the files
        // on disk, 2 * 0 = 0 without. The library's answer is kept from the first time, so the
        // probe count stays at 1.
        QTRY_COMPARE(m_script->loads, 2 * loads);
        QCOMPARE(m_probes, 1);
    }

    void choosingAnotherEngineUnloadsAndBackLoads()
    {
        make(VoiceEngine::parakeet, true);
        m_policy->start();
        QTRY_VERIFY(m_model->isReady());
        // Unloading drops only the manager's own reference, so a capture in progress can finish
        // with the transcriber it holds.
        const auto held = m_model->transcriber(); // a capture's own reference
        m_choice->select(VoiceEngine::cloud);
        QVERIFY(!m_model->transcriber());
        // The state is downloaded and not notDownloaded: the files stay on disk, which is why
        // coming back needs no download.
        QCOMPARE(m_model->state(), ParakeetModelState::of(Kind::downloaded));
        QVERIFY(held);
        m_choice->select(VoiceEngine::parakeet);
        QTRY_VERIFY(m_model->isReady());
        QCOMPARE(m_script->loads, 2);
        QCOMPARE(m_script->downloads, 0);
        // Files gone: choosing it does nothing.
        m_choice->select(VoiceEngine::appleSpeech);
        m_script->onDisk = false;
        // The manager goes by the state it last found, so it must look at the disk again before
        // the choice comes back to Parakeet.
        m_model->refresh();
        m_choice->select(VoiceEngine::parakeet);
        QCoreApplication::processEvents();
        QCOMPARE(m_script->loads, 2);
        QCOMPARE(m_model->state(), ParakeetModelState::of(Kind::notDownloaded));
    }

    void aRepeatedValueIsNoChange()
    {
        make(VoiceEngine::parakeet, true);
        m_policy->start();
        QTRY_VERIFY(m_model->isReady());
        // Emitted directly to get past FakeChoice's own check, so the policy has to notice the
        // repeat itself. The stored choice stays on Parakeet throughout, which means the policy
        // must act on the signal's value.
        emit m_choice->selectedChanged(VoiceEngine::parakeet);
        QVERIFY(m_model->isReady());
        const qint64 generation = m_model->generation();
        emit m_choice->selectedChanged(VoiceEngine::cloud);
        emit m_choice->selectedChanged(VoiceEngine::cloud);
        // The first cloud signal unloads the model and raises the generation by one; the second
        // finds nothing to do.
        QCOMPARE(m_model->generation(), generation + 1);
    }

    // The engine is selected only after the install, so the change it causes meets a loaded model
    // and the load count stays at 1. The second call leaves the downloads at 1.
    void activateInstallsAndSelects()
    {
        make(VoiceEngine::cloud, false);
        QVERIFY(QCoro::waitFor(m_policy->activate()));
        QCOMPARE(m_choice->current, VoiceEngine::parakeet);
        QVERIFY(m_model->isReady());
        QCOMPARE(m_script->loads, 1); // the change's own notification found it ready
        // Already chosen and ready: nothing runs.
        QVERIFY(QCoro::waitFor(m_policy->activate()));
        QCOMPARE(m_script->downloads, 1);
    }

    // Because selecting comes last, a failed download leaves the earlier engine in place, and the
    // failure shows only in the return value and the model's state.
    void aFailedActivationChangesNothing()
    {
        make(VoiceEngine::cloud, false);
        m_script->downloadSucceeds = false;
        QVERIFY(!QCoro::waitFor(m_policy->activate()));
        QCOMPARE(m_choice->current, VoiceEngine::cloud);
        QCOMPARE(m_model->state().kind, Kind::failed);
    }

    // The user chose meanwhile: their choice stands.
    void aChoiceMadeDuringTheInstallWins_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("unloaded");
        QTest::newRow("Apple Speech") << int(VoiceEngine::appleSpeech) << true;
        QTest::newRow("Parakeet by another path") << int(VoiceEngine::parakeet) << false;
    }
    void aChoiceMadeDuringTheInstallWins()
    {
        QFETCH(int, chosen);
        QFETCH(bool, unloaded);
        make(VoiceEngine::cloud, false);
        // Holds the download open, so activate() is suspended partway when the choice changes. Its
        // task starts running at the call, so the engine chosen before the install is still cloud.
        m_script->holdDownload = true;
        auto activating = m_policy->activate();
        m_choice->select(VoiceEngine(chosen));
        emit m_script->releaseDownload();
        // False in both rows, even when Parakeet was the choice, since activate() was not what
        // selected it.
        QVERIFY(!QCoro::waitFor(std::move(activating)));
        QCOMPARE(m_choice->current, VoiceEngine(chosen));
        // The model stays loaded only if the user's own choice needs it: with Apple Speech the
        // fresh install is not kept in memory, with Parakeet it is.
        QCOMPARE(m_model->isReady(), !unloaded);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ParakeetEnginePolicy)

} // namespace ParakeetEnginePolicyTests

#include "tst_ParakeetEnginePolicy.moc"

/*
 * Drives StreamingDictationRecorder through its on-device, live cloud and batch routes, and
 * through the socket it prepares ahead of a capture. A test sets fixture fields, calls
 * makeRecorder() to build the recorder from them, and then starts, stops or cancels it. The fakes
 * made on the way are kept in lives and engines, in order of creation, so a test can fire their
 * callbacks and read what they were asked. The recorder's clock moves only when a test changes
 * now, and its timers fire only through elapse().
 */
#include "Config/UserDefaults.h"
#include "Dictation/StreamingDictationRecorder.h"
#include "Dictation/VoiceEngineSettings.h"
#include "Live/LiveTranscriptionClient.h"

#include "support/FakeAudioInput.h"
#include "support/FakeLiveCapture.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/FakeOnDeviceEngine.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace StreamingDictationRecorderTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {
const QString recorderLog = QStringLiteral("streaming-recorder");
const QString keytermsKey = QStringLiteral("vocabulary.keyterms.active");
} // namespace

// The recorder's routes, start, stop and cancel, with fake engines and live captures
// and the real batch recorder on a scripted microphone.
class tst_StreamingDictationRecorder : public QObject {
    Q_OBJECT

    FakeAudioInput input;
    // The engine setting is built on this store and the recorder refers to both, so the three are
    // created in that order and the recorder has to go first.
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<VoiceEngineSettings> engine;
    FakeAppleSpeechModel apple;
    FakeParakeetModel parakeet;
    FakeTokenSource tokens;
    // When false the recorder gets a null token source, which rules out live capture and leaves
    // the batch recorder as the cloud route.
    bool withTokens = true;
    // When false the recorder gets no engine setting at all, and the route is then the cloud
    // whatever the models report.
    bool withEngineSetting = true;
    // The three timer pointers only observe: the recorder owns the timers. They are valid from
    // makeRecorder() until that recorder is reset, so do not use them across tests.
    ManualContinuousTimer* capTimer = nullptr;
    ManualContinuousTimer* batchCapTimer = nullptr;
    ManualContinuousTimer* renewalTimer = nullptr;
    // With a backend, the prepared sockets are real clients on its live path.
    std::unique_ptr<TestBackend> backend;
    // Counts the recorder's requests for a live client, including those answered with null because
    // there is no backend.
    int clientsMade = 0;
    // Read by both the recorder's clock and the batch recorder's clock. init() does not reset it,
    // so tests may rely only on differences, never on the absolute value.
    ContinuousInstant now { std::chrono::seconds(50) };
    // Shared with the recorder, so a fake can still be inspected after the recorder has let go of
    // it.
    QList<std::shared_ptr<FakeLiveCapture>> lives;
    // Runs on each new fake before the recorder receives it, which is the place to set a start
    // error, a held finish or a result.
    std::function<void(FakeLiveCapture&)> scriptLive;
    QList<std::shared_ptr<FakeOnDeviceEngine>> engines;
    std::optional<OnDeviceEngineError> engineStartError;
    // Only the Parakeet builder looks at this; the Apple Speech fake ignores it.
    bool engineReportsBeforeFailing = false;
    // Read by the injected conversion only, so it has no effect once engineConversions is set.
    bool onDeviceConfirms = true;
    // The recorder's own conversions of the engines' stop results.
    bool engineConversions = false;
    bool realLiveCapture = false; // the program's own live capture on the backend
    // While set, the microphone request waits for the test's answer.
    bool holdMicRequest = false;
    FakeMicrophoneAccess micAccess;
    // Holds references to the stores and fakes above. Being declared after them it is destroyed
    // before them, and init() relies on cleanup() having reset it before the stores are replaced.
    std::unique_ptr<StreamingDictationRecorder> recorder;
    QTemporaryDir runtime;

    // Some fields are read here, once: realLiveCapture, engineConversions, withTokens,
    // withEngineSetting and the backend's address. They must be set before this call. The fields
    // used inside the lambdas, such as scriptLive, engineStartError, onDeviceConfirms,
    // holdMicRequest and now, are read when the recorder calls them and may still change
    // afterwards.
    void makeRecorder()
    {
        StreamingDictationRecorder::Collaborators c;
        // A coroutine lambda reaches its captures through the closure object, so the closure must
        // outlive a request that is suspended on the test's answer.
        c.requestMicAccessOnce = [this]() -> QCoro::Task<bool> {
            if (!holdMicRequest)
                co_return true;
            auto request = micAccess.requestAccess();
            const bool granted = co_await request;
            co_return granted;
        };
        // With realLiveCapture the collaborator stays empty, and the recorder falls back to
        // building its own live capture.
        if (!realLiveCapture)
            c.makeLiveCapture = [this](const QUrl&, TokenSource&, std::shared_ptr<LiveTranscriptionClient> prepared) {
                auto live = std::make_shared<FakeLiveCapture>();
                // Kept on the fake so that tests can tell whether the prepared socket was handed
                // over or the capture started without one.
                live->preparedClient = std::move(prepared);
                if (scriptLive)
                    scriptLive(*live);
                lives.append(live);
                return std::shared_ptr<LiveCapturing>(live);
            };
        c.makeLiveClient = [this](const QUrl& endpoint, const QStringList& vocabulary) {
            // Counted before the backend check, so a test without a backend can still prove that
            // no preparation was attempted.
            ++clientsMade;
            if (!backend)
                return std::shared_ptr<LiveTranscriptionClient>();
            return LiveTranscriptionClient::create(endpoint, vocabulary);
        };
        c.onDeviceEngines.parakeet = [this](ParakeetModelStatus&) {
            auto e = std::make_shared<FakeOnDeviceEngine>(QStringLiteral("Parakeet"));
            e->startError = engineStartError;
            if (engineReportsBeforeFailing) {
                // Lets the engine report a level and speech during a start that then fails, to
                // show that neither leaks into the capture that replaces it.
                e->levelDuringStart = 0.7f;
                e->speechDuringStart = true;
            }
            engines.append(e);
            return std::shared_ptr<OnDeviceDictationCapturing>(e);
        };
        c.onDeviceEngines.appleSpeech = [this](const QString&) {
            auto e = std::make_shared<FakeOnDeviceEngine>(QStringLiteral("Apple Speech"));
            e->startError = engineStartError;
            engines.append(e);
            return std::shared_ptr<OnDeviceDictationCapturing>(e);
        };
        // Stands in for the conversion of a stop result and returns a fixed capture, so most tests
        // need not script a transcription. With engineConversions it stays empty and the recorder
        // applies the engines' own rules.
        if (!engineConversions)
            c.completeOnDevice = [this](const OnDeviceStopResult& result, std::optional<qint64> duration,
                                     const DictationProcessingPolicy& policy) -> std::optional<DictationCapture> {
                // std::get throws if the payload is not a Parakeet result, so onDeviceConfirms may
                // be false only in tests that run on Parakeet.
                if (!onDeviceConfirms)
                    return DictationCapture::onDeviceForCloud(
                        std::get<ParakeetStopResult>(result.payload).retainedPCM, duration, policy, qint64(12));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers" // g++ 12 warns on designated initialisers
                // The fixed text has 9 characters, a number the stop line in onDeviceStopLine()
                // depends on.
                return DictationCapture {
                    .onDeviceText = QStringLiteral("on device"),
                    .audio = QByteArray("RIFF"),
                    .durationMs = duration,
                    .engine = QString::fromLatin1(DictationCapture::parakeetEngineTag),
                    .processingPolicy = policy,
                    .recording = QByteArray("RIFF"),
                };
#pragma GCC diagnostic pop
            };
        auto timer = std::make_unique<ManualContinuousTimer>();
        // The address is taken before the move, because the unique_ptr is null afterwards.
        capTimer = timer.get();
        c.autoStopTimer = std::move(timer);
        auto renewal = std::make_unique<ManualContinuousTimer>();
        renewalTimer = renewal.get();
        c.renewalTimer = std::move(renewal);
        c.clock = [this] { return now; };
        auto batchTimer = std::make_unique<ManualContinuousTimer>();
        batchCapTimer = batchTimer.get();
        c.batch.autoStopTimer = std::move(batchTimer);
        c.batch.clock = [this] { return now; };
        // The batch tail and the microphone wait finish at once, so no test spends real time in
        // them.
        c.batch.tailSleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        c.micSleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        // The backend's address is read here, so a test that wants a backend creates it before the
        // recorder. Without one the placeholder is not contacted by the fake captures, and
        // makeLiveClient returns null.
        c.liveEndpoint = backend ? backend->liveURL() : QUrl(QStringLiteral("ws://127.0.0.1:9/transcribe-stream"));
        // Only the collaborators move into the recorder. The input, stores, tokens and models stay
        // with the fixture and must outlive it.
        recorder = std::make_unique<StreamingDictationRecorder>(input, *defaults, withTokens ? &tokens : nullptr,
            withEngineSetting ? engine.get() : nullptr, &apple, &parakeet, std::move(c));
    }

    // Gives every capture a fresh recording ID. Tests that need to know the ID, or to act while
    // the start is pending, call the recorder directly.
    tl::expected<void, AudioRecorderError> start()
    {
        return QCoro::waitFor(recorder->start(QStringLiteral("org.example.editor"), QUuid::createUuid()));
    }
    // A recorder whose next capture goes to Parakeet.
    void startOnParakeet()
    {
        // Both flags are needed: a ready model without a transcriber sends the capture to the
        // cloud. This helper only builds the recorder, and the test still calls start().
        parakeet.ready = parakeet.transcriber = true;
        engine->select(VoiceEngine::parakeet);
        makeRecorder();
    }
    // An empty budget leaves the choice of the final wait to the recorder. An empty result means
    // the stop had no capture to hand back.
    std::optional<DictationCapture> stop(std::optional<qint64> budget = std::nullopt)
    {
        return QCoro::waitFor(recorder->stopCapture(budget));
    }

private slots:
    void initTestCase()
    {
        // The XDG rules ask for a runtime directory that only its owner can enter, mode 0700, so
        // the permissions are set before the directory is announced through the environment.
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    // QTest runs this before every test and every data row. A new fixture field that a test
    // changes needs its reset here, or its value carries over into the next row.
    void init()
    {
        defaults = UserDefaults::makeTemporary();
        // Built after the new store because it keeps its choice there, so each test begins without
        // a stored engine selection.
        engine = std::make_unique<VoiceEngineSettings>(*defaults);
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        input.setDefaultID("mic");
        input.setAuthorization(MicrophoneAuthorization::authorized);
        apple.ready = false;
        apple.resolvedLocale = QStringLiteral("en_US");
        parakeet.ready = false;
        parakeet.transcriber = false;
        withTokens = true;
        withEngineSetting = true;
        lives.clear();
        engines.clear();
        scriptLive = {};
        engineStartError.reset();
        engineReportsBeforeFailing = false;
        onDeviceConfirms = true;
        engineConversions = false;
        realLiveCapture = false;
        holdMicRequest = false;
        tokens.token = QStringLiteral("test-access-token");
        clientsMade = 0;
    }
    void cleanup()
    {
        // A test can end with a capture still running or before a recorder exists, hence the check
        // and the cancel. The recorder goes before the backend, so its sockets are closed while
        // the server they talk to is still there.
        if (recorder)
            QCoro::waitFor(recorder->cancel());
        recorder.reset();
        backend.reset();
    }

    // A backend that prepares every socket.
    void makeBackend()
    {
        // Call this before makeRecorder(), which reads the backend's address. A test that wants
        // the preparation to hang or be refused creates a plain TestBackend instead.
        backend = std::make_unique<TestBackend>();
        backend->replyToLiveType(QStringLiteral("prepare"), { QStringLiteral(R"({"type":"prepared"})") });
    }
    // connections is the total accepted since the backend started, not the number open now: after
    // a replacement the right value is 2 even though the first socket is closed.
    void waitPrepared(int connections)
    {
        QVERIFY(backend->waitForLiveConnections(connections));
        QTRY_VERIFY_WITH_TIMEOUT(recorder->hasPreparedLiveClient(), 10000);
        QVERIFY(!recorder->isPreparingLiveClient());
    }

    // The selected engine must itself be usable, and otherwise the route is the cloud. The other
    // engine is never substituted: with Apple Speech selected but not ready, a loaded Parakeet
    // model changes nothing.
    void routes_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<VoiceEngine>("selected");
        QTest::addColumn<bool>("appleReady");
        QTest::addColumn<bool>("parakeetReady");
        QTest::addColumn<bool>("transcriber");
        QTest::addColumn<DictationRoute>("route");
        QTest::newRow("no setting") << false << VoiceEngine::parakeet << true << true << true << DictationRoute::cloud;
        QTest::newRow("cloud") << true << VoiceEngine::cloud << true << true << true << DictationRoute::cloud;
        QTest::newRow("apple ready") << true << VoiceEngine::appleSpeech << true << false << false
                                     << DictationRoute::appleSpeech;
        QTest::newRow("apple not ready") << true << VoiceEngine::appleSpeech << false << true << true
                                         << DictationRoute::cloud;
        QTest::newRow("parakeet ready and loaded")
            << true << VoiceEngine::parakeet << false << true << true << DictationRoute::parakeet;
        QTest::newRow("parakeet ready, no transcriber")
            << true << VoiceEngine::parakeet << true << true << false << DictationRoute::cloud;
    }
    void routes()
    {
        QFETCH(bool, setting);
        QFETCH(VoiceEngine, selected);
        QFETCH(bool, appleReady);
        QFETCH(bool, parakeetReady);
        QFETCH(bool, transcriber);
        QFETCH(DictationRoute, route);
        // In the "no setting" row Parakeet is selected and loaded, yet the recorder is given no
        // setting object, so it cannot see that choice.
        withEngineSetting = setting;
        engine->select(selected);
        apple.ready = appleReady;
        parakeet.ready = parakeetReady;
        parakeet.transcriber = transcriber;
        makeRecorder();
        QCOMPARE(recorder->nextDictationRoute(), route);
    }

    void liveStartCarriesThePolicyAndTheIDs()
    {
        defaults->setValue(QStringLiteral("vocabulary.keyterms.active"), QStringList { QStringLiteral("Quorvik") });
        makeRecorder();
        LogCapture log(recorderLog);
        const int opens = input.openCount();
        const QUuid id = QUuid::createUuid();
        QVERIFY(QCoro::waitFor(recorder->start(QStringLiteral("org.example.editor"), id)));
        QCOMPARE(lives.size(), 1);
        QCOMPARE(lives[0]->startedRecordingID, id);
        QCOMPARE(lives[0]->startedBundleID, QStringLiteral("org.example.editor"));
        QVERIFY(lives[0]->startedPolicy.cleanupRequested);
        QCOMPARE(lives[0]->startedPolicy.vocabulary, QStringList { QStringLiteral("Quorvik") });
        QVERIFY(recorder->state().isRecording());
        // The cap is 180 s, and the on-device route arms the same one.
        QCOMPARE(capTimer->interval, std::chrono::milliseconds(180000));
        QVERIFY(log.lines().contains(QStringLiteral("Using LIVE cloud streaming dictation")));
        // Unlike the batch recorder, the fake live capture does not open the input, so an
        // unchanged count shows that only the live route ran.
        QCOMPARE(input.openCount(), opens); // the batch recorder never ran
    }

    void withoutTokenSourceTheBatchRecorderStarts()
    {
        withTokens = false;
        makeRecorder();
        LogCapture log(recorderLog);
        QVERIFY(start());
        QVERIFY(lives.isEmpty());
        QVERIFY(recorder->state().isRecording());
        QVERIFY(recorder->batchRecorder().state().isRecording());
        QVERIFY(
            log.lines().contains(QStringLiteral("Using cloud recorder because live capture could not be initialized")));
        const auto capture = stop();
        QVERIFY(capture);
        QCOMPARE(capture->engine, QStringLiteral("cloud"));
        QCOMPARE(capture->audioFormat, TranscriptionAudioFormat::m4a);
        QVERIFY(capture->audio && !capture->audio->isEmpty());
        // On the batch route the audio to send and the recording to keep are the same bytes.
        QCOMPARE(capture->recording, capture->audio);
        QVERIFY(capture->processingPolicy.cleanupRequested);
        QVERIFY(recorder->state().isIdle());
    }

    void liveStartFailureFallsBackToTheBatchRecorder()
    {
        // The fake is created and recorded in lives and only then refuses to start, so one live
        // capture exists while the batch recorder does the recording.
        scriptLive = [](FakeLiveCapture& live) { live.startError = LiveTranscriptionError::startFailed(); };
        makeRecorder();
        LogCapture log(recorderLog);
        QVERIFY(start());
        QCOMPARE(lives.size(), 1);
        QVERIFY(recorder->batchRecorder().state().isRecording());
        QVERIFY(!log.matching(QStringLiteral("Live streaming unavailable (")).isEmpty());
        // The live route is not marked: the stop goes to the batch recorder.
        QVERIFY(stop());
        QVERIFY(lives[0]->finishTimeouts.isEmpty());
    }

    void failedOnDeviceStartFallsBackToLiveWithLevelAndSpeechReset()
    {
        engine->select(VoiceEngine::parakeet);
        parakeet.ready = parakeet.transcriber = true;
        engineStartError = OnDeviceEngineError::engineFailed(QStringLiteral("no microphone buffers"));
        engineReportsBeforeFailing = true; // a half-started engine may report before it fails
        makeRecorder();
        LogCapture log(recorderLog);
        // Both start at values opposite to the expected ones, so the test also fails if the live
        // script never runs.
        float levelAtLiveStart = -1;
        bool speechAtLiveStart = true;
        scriptLive = [&](FakeLiveCapture&) {
            levelAtLiveStart = recorder->currentLevel();
            speechAtLiveStart = recorder->heardSpeech();
        };
        QVERIFY(start());
        QCOMPARE(engines.size(), 1);
        QCOMPARE(lives.size(), 1);
        QCOMPARE(levelAtLiveStart, 0.0f);
        QVERIFY(!speechAtLiveStart);
        QVERIFY(log.lines().contains(QStringLiteral(
            "On-device engine parakeet unavailable (no microphone buffers); falling back to cloud dictation")));
        QVERIFY(recorder->state().isRecording());
        // The live route runs: its stop is the live one.
        QVERIFY(!stop());
        // The stop reached the live capture exactly once. The engine that failed to start is not
        // cancelled as well, since it never became the running one.
        QCOMPARE(lives[0]->finishTimeouts.size(), 1);
        QCOMPARE(engines[0]->cancels, 0);
    }

    void modelNotLoadedFallsBackWithoutAnEngine()
    {
        engine->select(VoiceEngine::appleSpeech);
        apple.ready = true;
        // Ready but without a locale: the route still chooses Apple Speech, and the factory then
        // refuses before calling the builder. That is why engines stays empty.
        apple.resolvedLocale.reset();
        makeRecorder();
        LogCapture log(recorderLog);
        QVERIFY(start());
        QVERIFY(engines.isEmpty());
        QCOMPARE(lives.size(), 1);
        QVERIFY(log.lines().contains(QStringLiteral("On-device engine appleSpeech unavailable (PocketSphinx is not "
                                                    "available on this computer); falling back to cloud dictation")));
    }

    void secondStartWhileStartingFails()
    {
        makeRecorder();
        LogCapture log(recorderLog);
        // With permission undecided the recorder has to ask, and the held answer keeps the first
        // start suspended halfway through.
        input.setAuthorization(MicrophoneAuthorization::notDetermined);
        holdMicRequest = true;
        // A QCoro task runs at once up to its first suspension, so the request is already counted
        // on the next line without any event loop.
        auto first = recorder->start({}, {});
        QCOMPARE(micAccess.requests, 1); // the first start waits for the answer
        const auto second = QCoro::waitFor(recorder->start({}, {}));
        QCOMPARE(second.error(), AudioRecorderError::startFailed());
        QVERIFY(log.lines().contains(QStringLiteral("start() called while another start is in progress")));
        micAccess.answer(true);
        // The refused second start must not disturb the first, which goes on after the answer and
        // makes the only live capture.
        QVERIFY(QCoro::waitFor(std::move(first)));
        QCOMPARE(lives.size(), 1);
        // A start while recording is refused, with the state.
        const auto third = start();
        QCOMPARE(third.error(), AudioRecorderError::startFailed());
        QVERIFY(log.lines().contains(QStringLiteral("start() called while not idle (state: recording)")));
    }

    void everyExitOfAStartClearsTheGuard()
    {
        // Without tokens the start goes to the batch recorder, and without a device it fails
        // there. This is an exit with an error and not a fallback.
        withTokens = false;
        input.setDevices({});
        makeRecorder();
        const auto failed = start();
        QVERIFY(!failed);
        // The batch recorder's failure is the recorder's state, and the next start is
        // not refused as overlapping.
        QCOMPARE(recorder->state(), recorder->batchRecorder().state());
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        QVERIFY(start());
    }

    // The budget is the time in milliseconds that the live capture may wait for its final text. It
    // is 6000 when none is given, and a negative one is clamped, so -5 is passed on as 0.
    void liveBudgets_data()
    {
        QTest::addColumn<std::optional<qint64>>("budget");
        QTest::addColumn<qint64>("passed");
        QTest::newRow("none") << std::optional<qint64>() << qint64(6000);
        QTest::newRow("given") << std::optional<qint64>(2400) << qint64(2400);
        QTest::newRow("negative") << std::optional<qint64>(-5) << qint64(0);
    }
    void liveBudgets()
    {
        QFETCH(std::optional<qint64>, budget);
        QFETCH(qint64, passed);
        scriptLive = [](FakeLiveCapture& live) {
            live.result = LiveCaptureResult(QStringLiteral("Hello."), QByteArray("RIFFwav"), false, {}, {}, {},
                DictationProcessingPolicy::raw(), false, {}, false, {}, {}, {}, {});
        };
        makeRecorder();
        QVERIFY(start());
        QVERIFY(stop(budget));
        // Comparing the whole list proves both the value and that finish was asked for only once.
        QCOMPARE(lives[0]->finishTimeouts, QList<qint64> { passed });
    }

    void durationIsMeasuredBeforeTheFinalWait()
    {
        scriptLive = [](FakeLiveCapture& live) {
            // finish stays pending until release(), which gives the test time to move the clock
            // during the wait.
            live.holdFinish = true;
            live.result = LiveCaptureResult({}, QByteArray("RIFFwav"), false, {}, {}, {},
                DictationProcessingPolicy::raw(), false, {}, false, {}, {}, {}, {});
        };
        makeRecorder();
        QVERIFY(start());
        now += std::chrono::milliseconds(2500);
        LogCapture log(recorderLog);
        // The task runs up to the held finish before the clock moves again, so the length is
        // already measured: 2500 ms, not the 6500 ms that the clock shows at the end.
        auto stopping = recorder->stopCapture(std::nullopt);
        now += std::chrono::seconds(4); // the final wait
        QTRY_COMPARE(lives[0]->finishTimeouts.size(), 1);
        lives[0]->release();
        const auto capture = QCoro::waitFor(std::move(stopping));
        QVERIFY(capture);
        QCOMPARE(capture->durationMs, qint64(2500));
        // The result has audio but no text, so the capture is passed on for batch transcription.
        // "RIFFwav" is the 7 bytes in the line.
        QVERIFY(log.lines().contains(QStringLiteral("Live degraded to batch STT (7 bytes of WAV)")));
        QVERIFY(recorder->state().isIdle());
    }

    void autoStopFiresOnceAfterTheCap()
    {
        makeRecorder();
        int autoStops = 0;
        recorder->onAutoStop = [&] { ++autoStops; };
        QVERIFY(start());
        LogCapture log(recorderLog);
        // The recorder only asks for a stop through onAutoStop. The handler here just counts, so
        // the capture goes on until the explicit stop() below.
        capTimer->elapse();
        QCOMPARE(autoStops, 1);
        QCOMPARE(log.matching(QStringLiteral("Auto-stop fired")),
            QStringList { QStringLiteral("Auto-stop fired (180s cap)") });
        stop();
        // The stop has disarmed the timer, so letting it elapse again must not raise the count.
        capTimer->elapse();
        QCOMPARE(autoStops, 1);
    }

    void stopBeforeTheCapDisarmsIt()
    {
        makeRecorder();
        int autoStops = 0;
        recorder->onAutoStop = [&] { ++autoStops; };
        QVERIFY(start());
        QVERIFY(capTimer->isActive());
        stop();
        QVERIFY(!capTimer->isActive());
        QCOMPARE(autoStops, 0);
    }

    void liveMicrophoneFailureAsksForTheStopAndKeepsThePartialAudio()
    {
        scriptLive = [](FakeLiveCapture& live) {
            // A result with no text, partial audio and the microphone's error, as a capture gives
            // it after losing its device.
            live.result = LiveCaptureResult({}, QByteArray("RIFFpartial"), false, {}, {},
                MicCaptureError::deviceDisconnected(QStringLiteral("Headset")), DictationProcessingPolicy::raw(), false,
                {}, false, {}, {}, {}, {});
        };
        makeRecorder();
        int autoStops = 0;
        QList<DictationCapture> interrupted;
        recorder->onAutoStop = [&] { ++autoStops; };
        recorder->onInterruptedCapture = [&](DictationCapture c) { interrupted.append(std::move(c)); };
        QVERIFY(start());
        // The failure does not end the capture by itself; it asks for the stop through the same
        // handler as the cap.
        lives[0]->callbacks.onFailure(MicCaptureError::deviceDisconnected(QStringLiteral("Headset")));
        QCOMPARE(autoStops, 1);
        LogCapture log(recorderLog);
        // stop() returns nothing and the state becomes an error, so the partial audio would be
        // lost if onInterruptedCapture did not deliver it. It comes as WAV without live text.
        QVERIFY(!stop());
        QCOMPARE(recorder->state().kind, AudioRecorderState::Kind::error);
        QVERIFY(!log.matching(QStringLiteral("Live capture rejected: ")).isEmpty());
        QCOMPARE(interrupted.size(), 1);
        QCOMPARE(interrupted[0].audio, QByteArray("RIFFpartial"));
        QCOMPARE(interrupted[0].audioFormat, TranscriptionAudioFormat::wav);
        QVERIFY(!interrupted[0].liveText);
    }

    void cancelWhileTheLiveFinalIsAwaitedDeliversNothing()
    {
        scriptLive = [](FakeLiveCapture& live) {
            live.holdFinish = true;
            live.result = LiveCaptureResult(QStringLiteral("Hello."), QByteArray("RIFFwav"), false, {}, {}, {},
                DictationProcessingPolicy::raw(), false, {}, false, {}, {}, {}, {});
        };
        makeRecorder();
        QVERIFY(start());
        auto stopping = recorder->stopCapture(std::nullopt);
        // Waits until finish is really pending, so the cancel below lands in the middle of the
        // final wait and not before it.
        QTRY_COMPARE(lives[0]->finishTimeouts.size(), 1);
        QCoro::waitFor(recorder->cancel());
        QCOMPARE(lives[0]->cancels, 1);
        // The held result with its text arrives after the cancel. The stop must drop it and return
        // nothing.
        lives[0]->release();
        QVERIFY(!QCoro::waitFor(std::move(stopping)));
        QVERIFY(recorder->state().isIdle());
    }

    void cancelOnEachRoute_data()
    {
        QTest::addColumn<int>("route"); // 0 live, 1 batch, 2 on-device
        QTest::newRow("live") << 0;
        QTest::newRow("batch") << 1;
        QTest::newRow("on-device") << 2;
    }
    void cancelOnEachRoute()
    {
        QFETCH(int, route);
        if (route == 1)
            withTokens = false;
        if (route == 2) {
            engine->select(VoiceEngine::parakeet);
            parakeet.ready = parakeet.transcriber = true;
        }
        makeRecorder();
        QVERIFY(start());
        QVERIFY(recorder->state().isRecording());
        // Read before the cancel, because cancelling clears the batch recording and deletes its
        // file.
        const std::optional<QString> file = recorder->batchRecorder().currentFile();
        QCoro::waitFor(recorder->cancel());
        QVERIFY(recorder->state().isIdle());
        QCOMPARE(recorder->currentLevel(), 0.0f);
        if (route == 0)
            QCOMPARE(lives[0]->cancels, 1);
        if (route == 1) {
            QVERIFY(file);
            QVERIFY(!QFile::exists(*file));
        }
        if (route == 2)
            QCOMPARE(engines[0]->cancels, 1);
        // Nothing is left running: the next stop has nothing to hand back.
        QVERIFY(!stop());
    }

    void onDeviceStopHandsTheEnginesCapture()
    {
        engine->select(VoiceEngine::parakeet);
        parakeet.ready = parakeet.transcriber = true;
        makeRecorder();
        QVERIFY(start());
        engines[0]->callbacks.onLevel(0.5f);
        QCOMPARE(recorder->currentLevel(), 0.5f);
        // Time is added in microseconds to show the conversion: 5000400 µs gives a duration of
        // 5000 ms. The 3 s added while the engine finishes are not counted.
        now += std::chrono::microseconds(5000400);
        engines[0]->holdFinish = true;
        auto stopping = recorder->stopCapture(std::nullopt);
        now += std::chrono::seconds(3);
        QTRY_COMPARE(engines[0]->finishes, 1);
        engines[0]->release();
        const auto capture = QCoro::waitFor(std::move(stopping));
        QVERIFY(capture);
        QCOMPARE(capture->onDeviceText, QStringLiteral("on device"));
        QCOMPARE(capture->durationMs, qint64(5000));
        // The engine's last level was 0.5, so the stop has to clear it or a meter would stay up
        // after the capture.
        QCOMPARE(recorder->currentLevel(), 0.0f);
        QVERIFY(recorder->state().isIdle());
    }
    // Without an injected conversion the system recogniser's result is judged by its
    // own rule: a proved final is on-device text, an unproved one goes to the cloud.
    void onDeviceStopConvertsTheSystemRecognisersResult_data()
    {
        QTest::addColumn<bool>("receivedFinal");
        QTest::addColumn<QString>("engineTag");
        QTest::newRow("proved") << true << QStringLiteral("apple-speech");
        QTest::newRow("not proved") << false << QStringLiteral("cloud");
    }
    void onDeviceStopConvertsTheSystemRecognisersResult()
    {
        QFETCH(bool, receivedFinal);
        QFETCH(QString, engineTag);
        engine->select(VoiceEngine::appleSpeech);
        apple.ready = true;
        apple.resolvedLocale = QStringLiteral("en-US");
        // Set before makeRecorder(), which then leaves the injected conversion out.
        engineConversions = true;
        makeRecorder();
        QVERIFY(start());
        AppleSpeechStopResult result;
        // The extra spaces are there to be removed: the capture's text is expected as "hello
        // world".
        result.text = QStringLiteral(" hello  world ");
        result.receivedFinal = receivedFinal;
        // Words were seen and the last hypothesis has as many as the final, so receivedFinal alone
        // decides between the two rows.
        result.sawWords = true;
        result.lastHypothesis = QStringLiteral("hello world");
        result.retainedPCM = QByteArray(320, '\x01');
        result.recognitionMs = 40;
        // The engine fake exists only after start(), and its result has to be in place before the
        // stop reads it.
        engines[0]->stopResult = OnDeviceStopResult { result };
        now += std::chrono::seconds(2);
        const auto capture = QCoro::waitFor(recorder->stopCapture(std::nullopt));
        QVERIFY(capture);
        QCOMPARE(capture->engine, engineTag);
        QCOMPARE(capture->onDeviceText.has_value(), receivedFinal);
        if (receivedFinal)
            QCOMPARE(*capture->onDeviceText, QStringLiteral("hello world"));
        // The local recognition time is reported in both rows, even when the text is discarded and
        // the audio goes to the cloud.
        QCOMPARE(capture->localASRMs, qint64(40));
        QCOMPARE(capture->durationMs, qint64(2000));
        QVERIFY(capture->audio);
    }

    // The prepared live connection.

    void signInPreparesOneSocket()
    {
        makeBackend();
        makeRecorder();
        LogCapture log(recorderLog);
        recorder->authenticationDidChange(true);
        QVERIFY(recorder->isPreparingLiveClient());
        recorder->prewarmMic(); // while preparing: nothing more
        waitPrepared(1);
        recorder->prewarmMic(); // while prepared: nothing more
        QCOMPARE(clientsMade, 1);
        QCOMPARE(backend->liveConnectionCount(), 1);
        QCOMPARE(backend->liveUpgradeRequest(0).header("Authorization"), QByteArray("Bearer test-access-token"));
        QVERIFY(log.lines().contains(
            QStringLiteral("Live edge and speech-provider sockets prewarmed for the next capture")));
        // A prepared socket is renewed after 100 s. The timer is armed once the preparation has
        // succeeded.
        QCOMPARE(renewalTimer->interval, std::chrono::milliseconds(100000));
    }

    void signedOutTokenEndsThePreparationSilently()
    {
        makeBackend();
        // Signed in as far as the recorder knows, but the source has no token. The preparation
        // ends before connecting and writes nothing to the log.
        tokens.token.reset();
        makeRecorder();
        LogCapture log(recorderLog);
        recorder->authenticationDidChange(true);
        QTRY_VERIFY(!recorder->isPreparingLiveClient());
        QVERIFY(!recorder->hasPreparedLiveClient());
        QCOMPARE(backend->liveConnectionCount(), 0);
        QVERIFY(log.lines().isEmpty());
    }

    void renewalReplacesTheSocket()
    {
        makeBackend();
        makeRecorder();
        recorder->authenticationDidChange(true);
        waitPrepared(1);
        renewalTimer->elapse();
        QVERIFY(backend->waitForLiveConnections(2));
        // The first socket must be closed as well as replaced, or every renewal would leave one
        // open.
        QTRY_VERIFY(!backend->isLiveConnected(0));
        waitPrepared(2);
        QVERIFY(backend->isLiveConnected(1));
    }

    void renewalAfterTheSocketWasTakenDoesNothing()
    {
        makeBackend();
        makeRecorder();
        recorder->authenticationDidChange(true);
        waitPrepared(1);
        QVERIFY(start());
        // The capture now owns the socket. A renewal that still fired would close it in the middle
        // of a dictation, which is why the last check looks at connection 0.
        QVERIFY(lives[0]->preparedClient);
        renewalTimer->elapse(); // disarmed by the hand-over: nothing fires
        QCOMPARE(clientsMade, 1);
        QVERIFY(backend->isLiveConnected(0));
    }

    // The keyterms are part of the upgrade request and cannot change on an open socket. A socket
    // is therefore reusable only if the list at capture is the same, in the same order.
    void handOverNeedsTheSameKeytermsInOrder_data()
    {
        QTest::addColumn<QStringList>("atCapture");
        QTest::addColumn<bool>("handed");
        QTest::newRow("A, B") << QStringList { "A", "B" } << true;
        QTest::newRow("B, A") << QStringList { "B", "A" } << false;
        QTest::newRow("A, B, C") << QStringList { "A", "B", "C" } << false;
    }
    void handOverNeedsTheSameKeytermsInOrder()
    {
        QFETCH(QStringList, atCapture);
        QFETCH(bool, handed);
        makeBackend();
        // Stored before signing in, so the socket is prepared with A, B.
        defaults->setValue(keytermsKey, QStringList { "A", "B" });
        makeRecorder();
        recorder->authenticationDidChange(true);
        waitPrepared(1);
        QCOMPARE(backend->liveUpgradeRequest(0).rawQuery.contains(QStringLiteral("A")), true);
        defaults->setValue(keytermsKey, atCapture); // the dictionary changed meanwhile
        QVERIFY(start());
        // The capture takes its policy from the settings at start, not from what the socket was
        // prepared with.
        QCOMPARE(lives[0]->startedPolicy.vocabulary, atCapture);
        QCOMPARE(bool(lives[0]->preparedClient), handed);
        // The recorder gives up the prepared socket in every row: it is either handed to the
        // capture or closed because it no longer fits.
        QVERIFY(!recorder->hasPreparedLiveClient());
        if (handed)
            QVERIFY(backend->isLiveConnected(0));
        else
            QTRY_VERIFY(!backend->isLiveConnected(0));
    }

    void handOverDuringAPreparationCancelsIt()
    {
        backend = std::make_unique<TestBackend>(); // never answers "prepare"
        makeRecorder();
        recorder->authenticationDidChange(true);
        // The socket is connected and has asked to be prepared, so the start below meets a
        // preparation that is under way.
        QVERIFY(backend->waitForLiveType(QStringLiteral("prepare"), 0));
        QVERIFY(start());
        // The capture does not wait for the unfinished preparation and starts without a prepared
        // client.
        QVERIFY(!lives[0]->preparedClient);
        QVERIFY(!recorder->isPreparingLiveClient());
        QTRY_VERIFY(!backend->isLiveConnected(0));
        // The cancelled preparation leaves the fields as the hand-over did.
        QCoreApplication::processEvents();
        QVERIFY(!recorder->hasPreparedLiveClient() && !recorder->isPreparingLiveClient());
    }

    void onDeviceEngineOrSignOutReleasesTheSocket_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("ready on-device engine") << false;
        QTest::newRow("sign-out") << true;
    }
    void onDeviceEngineOrSignOutReleasesTheSocket()
    {
        QFETCH(bool, signOut);
        makeBackend();
        makeRecorder();
        recorder->authenticationDidChange(true);
        waitPrepared(1);
        LogCapture log(recorderLog);
        if (signOut) {
            // Sign-out drops the socket within the call, so it is checked directly. The engine
            // change reaches the recorder through its observer and needs the event loop, hence the
            // waiting check in the other branch.
            recorder->authenticationDidChange(false);
            QVERIFY(!recorder->hasPreparedLiveClient());
        } else {
            parakeet.ready = parakeet.transcriber = true;
            engine->select(VoiceEngine::parakeet);
            QTRY_VERIFY(!recorder->hasPreparedLiveClient());
            QVERIFY(log.lines().contains(QStringLiteral("On-device engine active — releasing prewarmed cloud socket")));
        }
        QTRY_VERIFY(!backend->isLiveConnected(0));
        // A renewal timer left running would open a new socket after the reason for having one has
        // gone.
        QVERIFY(!renewalTimer->isActive());
        if (!signOut) {
            // The model going away brings the cloud back, and a socket with it.
            parakeet.set(false, false);
            // 2 because the backend counts all connections: the released socket was the first.
            waitPrepared(2);
        }
    }

    void observerIgnoresChangesThatKeepTheRoute()
    {
        makeBackend();
        apple.ready = true;
        parakeet.ready = parakeet.transcriber = true;
        // Selected before the recorder exists, so it starts out on the device and sees no change
        // of route.
        engine->select(VoiceEngine::appleSpeech);
        makeRecorder(); // the value at construction is not acted on
        QCoreApplication::processEvents();
        QCOMPARE(clientsMade, 0);
        engine->select(VoiceEngine::parakeet); // both ready: still on the device
        // Parakeet is selected by now, so losing the Apple model does not affect the route and
        // must not prepare a socket.
        apple.set(false);
        QCoreApplication::processEvents();
        QCOMPARE(clientsMade, 0);
        recorder->authenticationDidChange(true); // on the device: nothing to prepare
        QCOMPARE(clientsMade, 0);
    }

    void usageLimitRefusalCallsItsHandlerOnce()
    {
        backend = std::make_unique<TestBackend>();
        // The server answers the upgrade with 402 instead of opening a WebSocket, and the recorder
        // reports that as the usage limit.
        backend->refuseLiveUpgrade(402, "limit");
        makeRecorder();
        int refusals = 0;
        recorder->onUsageLimitReached = [&] { ++refusals; };
        LogCapture log(recorderLog);
        recorder->authenticationDidChange(true);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder->isPreparingLiveClient(), 10000);
        // The preparation has already ended here, so the handler must have run by then, and only
        // once.
        QCOMPARE(refusals, 1);
        QVERIFY(!recorder->hasPreparedLiveClient());
        QVERIFY(log.lines().contains(QStringLiteral("Live edge prewarm refused: usage limit reached")));
    }

    // A new account never inherits the previous one's socket.
    void accountSwitchReplacesThePreparedSocket()
    {
        makeBackend();
        tokens.token = QStringLiteral("token-A");
        makeRecorder();
        recorder->authenticationDidChange(true);
        waitPrepared(1);
        tokens.token = QStringLiteral("token-B");
        // The argument is the same as before and only the token differs. A signed-in call
        // therefore has to replace the socket even though one is already prepared.
        recorder->authenticationDidChange(true);
        QTRY_VERIFY(!backend->isLiveConnected(0));
        waitPrepared(2);
        QCOMPARE(backend->liveUpgradeRequest(0).header("Authorization"), QByteArray("Bearer token-A"));
        QCOMPARE(backend->liveUpgradeRequest(1).header("Authorization"), QByteArray("Bearer token-B"));
        QVERIFY(start());
        // B's capture gets B's socket, on which nothing but the prepare was sent yet.
        const auto handed = lives[0]->preparedClient;
        QVERIFY(handed);
        QVERIFY(QCoro::waitFor(handed->isPreparedForRecording()));
        for (const auto& frame : backend->liveFrames(1))
            QVERIFY(frame.type() != QStringLiteral("start"));
        // The total stays at 2: the capture used the prepared socket and did not open a third.
        QCOMPARE(backend->liveConnectionCount(), 2);
    }

    void stalePreparationThatSucceedsLateIsNotKept()
    {
        backend = std::make_unique<TestBackend>(); // "prepare" is answered by hand below
        tokens.token = QStringLiteral("token-A");
        makeRecorder();
        recorder->authenticationDidChange(true);
        // A's request has arrived and stays unanswered, so its preparation is still pending when
        // the account changes.
        QVERIFY(backend->waitForLiveType(QStringLiteral("prepare"), 0));
        tokens.token = QStringLiteral("token-B");
        recorder->authenticationDidChange(true); // replaces A's preparation, still in flight
        QVERIFY(backend->waitForLiveType(QStringLiteral("prepare"), 1));
        // The second argument is the connection. B is answered first, so that A's late answer
        // meets a recorder that already has a prepared client.
        backend->sendLiveText(QStringLiteral(R"({"type":"prepared"})"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->hasPreparedLiveClient(), 10000);
        // A's answer arriving now, on a socket that may still be open, changes nothing.
        if (backend->isLiveConnected(0))
            backend->sendLiveText(QStringLiteral(R"({"type":"prepared"})"), 0);
        QTRY_VERIFY(!backend->isLiveConnected(0));
        // Checked again after A's socket has closed, since the end of the stale task must not
        // clear the fields that now belong to B.
        QVERIFY(recorder->hasPreparedLiveClient());
        QVERIFY(!recorder->isPreparingLiveClient());
        QVERIFY(start());
        QVERIFY(lives[0]->preparedClient);
        QVERIFY(backend->isLiveConnected(1));
        QCOMPARE(backend->liveUpgradeRequest(1).header("Authorization"), QByteArray("Bearer token-B"));
        QCOMPARE(backend->liveConnectionCount(), 2);
    }

    void liveStopPreparesTheNextSocket()
    {
        makeBackend();
        makeRecorder();
        QVERIFY(start());
        // Nobody signed in or prewarmed, so the start had no socket to use and did not prepare
        // one. The preparation seen below comes from the stop.
        QCOMPARE(clientsMade, 0);
        stop();
        QVERIFY(backend->waitForLiveConnections(1));
        waitPrepared(1);
    }
    // The on-device route.

    void onDeviceStartArmsTheCapAndLogs()
    {
        startOnParakeet();
        LogCapture log(recorderLog);
        QVERIFY(start());
        QCOMPARE(engines.size(), 1);
        QVERIFY(lives.isEmpty());
        QVERIFY(recorder->state().isRecording());
        QCOMPARE(capTimer->interval, std::chrono::milliseconds(180000));
        QVERIFY(log.lines().contains(QStringLiteral("Using Parakeet on-device dictation")));
        // Speech reaches the recorder through the engine's callback, just as the level does.
        engines[0]->callbacks.onSpeech();
        QVERIFY(recorder->heardSpeech());
    }

    void onlyTheCurrentEnginesFailureStopsTheCapture()
    {
        startOnParakeet();
        int autoStops = 0;
        recorder->onAutoStop = [&] { ++autoStops; };
        QVERIFY(start());
        // A copy, so that the first engine's callbacks can still be fired after its capture has
        // been cancelled.
        const auto earlier = engines[0]->callbacks;
        QCoro::waitFor(recorder->cancel());
        QVERIFY(start());
        QCOMPARE(engines.size(), 2);
        // This late failure belongs to a capture that is over. Without a check of which engine
        // reports, it would stop the second dictation.
        earlier.onFailure(); // the engine of the cancelled capture
        QCOMPARE(autoStops, 0);
        engines[1]->callbacks.onFailure();
        QCOMPARE(autoStops, 1);
    }

    void cancelWhileTheEngineFinishes()
    {
        startOnParakeet();
        QVERIFY(start());
        engines[0]->holdFinish = true;
        LogCapture log(recorderLog);
        auto stopping = recorder->stopCapture(std::nullopt);
        // The engine has been asked to finish and is holding its answer, so the cancel meets a
        // stop in progress.
        QTRY_COMPARE(engines[0]->finishes, 1);
        QCoro::waitFor(recorder->cancel());
        QCOMPARE(engines[0]->cancels, 1);
        engines[0]->release();
        // The pending stop still has to complete after the release, and it returns nothing because
        // the capture was cancelled meanwhile.
        QVERIFY(!QCoro::waitFor(std::move(stopping)));
        QVERIFY(log.lines().contains(QStringLiteral("Parakeet capture cancelled while stopping")));
        QVERIFY(recorder->state().isIdle());
    }

    void engineMicrophoneFailureRejectsTheCaptureAndKeepsItsAudio()
    {
        startOnParakeet();
        QList<DictationCapture> interrupted;
        recorder->onInterruptedCapture = [&](DictationCapture c) { interrupted.append(std::move(c)); };
        QVERIFY(start());
        ParakeetStopResult failed;
        // A result with captureFailure set is rejected before any conversion: the injected one
        // would return the text "on device", but the capture delivered here has none.
        failed.captureFailure = MicCaptureError::deviceDisconnected(QStringLiteral("Headset"));
        failed.retainedPCM = QByteArray(3200, '\1');
        engines[0]->stopResult = OnDeviceStopResult { failed };
        engines[0]->callbacks.onLevel(0.4f);
        LogCapture log(recorderLog);
        QVERIFY(!stop());
        // The state carries the microphone error's own description, so the two texts must be
        // equal.
        QCOMPARE(recorder->state(), AudioRecorderState::error(failed.captureFailure->description()));
        QCOMPARE(recorder->currentLevel(), 0.0f);
        QVERIFY(log.lines().contains(QStringLiteral("Rejecting Parakeet capture after microphone failure")));
        QCOMPARE(interrupted.size(), 1);
        QCOMPARE(interrupted[0].engine, QStringLiteral("cloud"));
        QCOMPARE(interrupted[0].audioFormat, TranscriptionAudioFormat::wav);
        // 44 header bytes, the samples, then 600 ms of silence.
        QCOMPARE(interrupted[0].audio->size(), 44 + 3200 + 600 * 32);
        QVERIFY(interrupted[0].audio->startsWith("RIFF"));
        QVERIFY(!interrupted[0].onDeviceText);
    }

    void unconfirmedFinalGoesToTheCloudWithAnErrorLine()
    {
        startOnParakeet();
        // May be set after the recorder was built, because the conversion reads it at the stop.
        onDeviceConfirms = false;
        QVERIFY(start());
        // Must be a Parakeet result with audio: the conversion takes its samples to build the WAV
        // for the cloud.
        ParakeetStopResult kept;
        kept.retainedPCM = QByteArray(320, '\2');
        engines[0]->stopResult = OnDeviceStopResult { kept };
        LogCapture log(recorderLog);
        const auto capture = stop();
        QVERIFY(capture && capture->audio && !capture->onDeviceText);
        // Compares the full list of error lines, so any second error during the stop fails the
        // test too.
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { QStringLiteral("Parakeet final not confirmed — sending complete WAV to cloud STT") });
    }

    // Without a conversion of its own the recorder turns Parakeet's result into the
    // capture the engine's rules give.
    void parakeetResultsUseTheEnginesOwnConversion()
    {
        // Has to come before startOnParakeet(), which builds the recorder and decides there
        // whether to inject a conversion.
        engineConversions = true;
        startOnParakeet();
        QVERIFY(start());
        ParakeetStopResult heard;
        // The uneven spaces check the clean-up: "  said   this " becomes "said this".
        heard.transcription = ParakeetTranscription::transcribed(QStringLiteral("  said   this "));
        heard.retainedPCM = QByteArray(320, '\2');
        heard.recognitionMs = 310;
        engines[0]->stopResult = OnDeviceStopResult { heard };
        const auto capture = stop();
        QVERIFY(capture);
        QCOMPARE(capture->onDeviceText, QStringLiteral("said this"));
        QCOMPARE(capture->engine, QStringLiteral("parakeet"));
        QCOMPARE(capture->localASRMs, qint64(310));

        QVERIFY(start());
        // Index 1, because each start builds a new engine. The default result has neither a
        // transcription nor audio.
        engines[1]->stopResult = OnDeviceStopResult { ParakeetStopResult {} };
        QVERIFY(!stop()); // cancelled-like: skipped, nothing kept
    }

    void onDeviceStopLine()
    {
        startOnParakeet();
        QVERIFY(start());
        now += std::chrono::milliseconds(5000);
        LogCapture log(recorderLog);
        QVERIFY(stop());
        // 9 is the length of the injected conversion's text "on device", and 5000 ms is the time
        // added to the clock.
        QVERIFY(log.lines().contains(QStringLiteral("Parakeet stop: 9 chars, 5000 ms")));
        // Nothing runs any more: a second stop is the batch recorder's, which has nothing.
        QVERIFY(!stop());
    }
    // End to end with the live capture: B's first dictation streams over B's session.
    void accountSwitchStreamsOverTheNewAccountsSocket()
    {
        makeBackend();
        // The real live capture sends "start" and waits for "ready", so this test needs the reply
        // as well as the one for "prepare".
        backend->replyToLiveType(QStringLiteral("start"), { QStringLiteral(R"({"type":"ready"})") });
        // Read by makeRecorder(), so it is set first. The lives list stays empty in this test and
        // the checks look at the backend's traffic instead.
        realLiveCapture = true;
        tokens.token = QStringLiteral("token-A");
        makeRecorder();
        recorder->authenticationDidChange(true);
        waitPrepared(1);
        tokens.token = QStringLiteral("token-B");
        recorder->authenticationDidChange(true);
        waitPrepared(2);
        QVERIFY(start());
        // Looks on connection 1, which is B's. A "start" on A's socket, or on a new third one,
        // would not satisfy it.
        QVERIFY(backend->waitForLiveType(QStringLiteral("start"), 1, 10000));
        QCOMPARE(backend->liveUpgradeRequest(1).header("Authorization"), QByteArray("Bearer token-B"));
        QTRY_VERIFY(!backend->isLiveConnected(0));
        // The first account's socket may carry its preparation but no dictation.
        for (const auto& frame : backend->liveFrames(0))
            QVERIFY(frame.type() != QStringLiteral("start"));
        QCOMPARE(backend->liveConnectionCount(), 2); // no socket of its own: B's prepared one
    }
    void prewarmMicPreparesTheSocketEvenWithoutTheMicrophone()
    {
        makeBackend();
        input.setAuthorization(MicrophoneAuthorization::denied); // the microphone prewarm is skipped
        makeRecorder();
        const int opens = input.openCount();
        recorder->prewarmMic();
        // Preparing the socket does not depend on microphone permission, so it begins although the
        // input is denied and, as the last check shows, never opened.
        QVERIFY(recorder->isPreparingLiveClient());
        waitPrepared(1);
        QCOMPARE(input.openCount(), opens);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_StreamingDictationRecorder)

} // namespace StreamingDictationRecorderTests

#include "tst_StreamingDictationRecorder.moc"

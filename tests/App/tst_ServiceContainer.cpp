#include "Account/AuthRecords.h"
#include "App/FakePlatformRoles.h"
#include "App/ServiceContainer.h"
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Utilities/UserDataPaths.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace ServiceContainerTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// A JSON Web Token valid for an hour (the signature is junk), the same for a tag
// throughout the test.
QString jwt(const QString& tag)
{
    static QHash<QString, QString> made;
    if (made.contains(tag))
        return made.value(tag);
    const QByteArray payload = QByteArray("{\"exp\":")
        + QByteArray::number(QDateTime::currentDateTimeUtc().toSecsSinceEpoch() + 3600) + ",\"tag\":\"" + tag.toUtf8()
        + "\"}";
    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".c2ln");
    made.insert(tag, token);
    return token;
}

const QString usagePath = QStringLiteral("/functions/v1/usage");
const QString vocabularyPath = QStringLiteral("/rest/v1/vocabulary_terms");

// A container over fakes and the test backend, with its data folder in a temporary
// home of its own.
struct Harness {
    QTemporaryDir home;
    TestBackend backend;
    FakePlatform platform;
    FakeSecretStore& keychain = platform.keychain;
    QStringList& journal = platform.journal;
    PermissionStatus& accessibility = platform.accessibility;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    std::unique_ptr<ServiceContainer> container;

    Harness()
    {
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        backend.installAsBackend();
        backend.route("GET", usagePath, ScriptedReply::json(500, QByteArray("{\"error\":\"no\"}")));
        backend.route("GET", vocabularyPath, ScriptedReply::json(200, QByteArray("[]")));
        backend.route("POST", QStringLiteral("/auth/v1/logout"), ScriptedReply::empty(204));
    }

    void saveSession(const QString& userID)
    {
        keychain.items.insert(QStringLiteral("auth_session_v2"),
            QString::fromUtf8(StoredSession { jwt(userID), QStringLiteral("refresh-") + userID,
                QStringLiteral("password"), AuthUser { userID, userID + QStringLiteral("@example.com") } }
                                  .encoded()));
    }

    ServiceContainer& make()
    {
        container = std::make_unique<ServiceContainer>(platform.roles(), *defaults);
        return *container;
    }

    int usageRequests() const { return backend.requests("GET", usagePath).size(); }
    int vocabularyRequests() const { return backend.requests("GET", vocabularyPath).size(); }
};

bool isPrivateFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir()
        && info.permissions()
        == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ExeUser);
}

} // namespace

class tst_ServiceContainer : public QObject {
    Q_OBJECT
private slots:
    void signedOutAtLaunchDetachesEverythingAndAsksNothing()
    {
        Harness h;
        ServiceContainer& c = h.make();

        QVERIFY(!c.auth().isSignedIn());
        QVERIFY(!c.clipboardHistory().store());
        QVERIFY(c.clipboardHistory().entries().isEmpty());
        QVERIFY(c.askHistory().entries().isEmpty());
        QVERIFY(!c.pendingTranscriptions().directory());
        QVERIFY(!c.usage().stats());
        QVERIFY(!c.vocabularyService().userID());
        QCoreApplication::processEvents();
        QVERIFY(h.backend.requests().isEmpty());
    }

    void signedInAtLaunchAttachesTheRestoredUser()
    {
        Harness h;
        h.saveSession(QStringLiteral("user-a"));
        ServiceContainer& c = h.make();
        QSignalSpy restored(&c.auth(), &AuthService::savedSessionRestored);
        QVERIFY(restored.wait());

        QCOMPARE(c.vocabularyService().userID(), std::optional<QString>(QStringLiteral("user-a")));
        QVERIFY(c.clipboardHistory().store());
        QCOMPARE(c.pendingTranscriptions().directory(),
            std::optional<QString>(UserDataPaths::pendingDirectory(QStringLiteral("user-a"))));
        QVERIFY(isPrivateFolder(UserDataPaths::userDirectory(QStringLiteral("user-a"))));
        QVERIFY(isPrivateFolder(UserDataPaths::root()));

        QTRY_COMPARE_WITH_TIMEOUT(h.usageRequests(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(h.vocabularyRequests(), 1, 20000);
        const QByteArray bearer = "Bearer " + jwt(QStringLiteral("user-a")).toUtf8();
        QCOMPARE(h.backend.lastRequest("GET", usagePath).header("authorization"), bearer);
        QCOMPARE(h.backend.lastRequest("GET", vocabularyPath).header("authorization"), bearer);
    }

    // The keychain is read on the event loop's first turn, after construction (and so
    // after the tray icon the launch shows first). Asked about before that, the
    // service reads it there and then: no part ever sees "signed out" for a saved
    // session, and the launch's switch to the account comes with the answer.
    void aQuestionBeforeTheRestoreReadsTheSavedSession()
    {
        Harness h;
        h.saveSession(QStringLiteral("user-a"));
        ServiceContainer& c = h.make();
        QVERIFY(!h.journal.contains(QStringLiteral("keychain")));
        QVERIFY(!c.clipboardHistory().store());
        QSignalSpy restored(&c.auth(), &AuthService::savedSessionRestored);

        QVERIFY(c.auth().isSignedIn());
        QCOMPARE(restored.count(), 1);
        QCOMPARE(c.auth().user()->id, QStringLiteral("user-a"));
        QCOMPARE(c.vocabularyService().userID(), std::optional<QString>(QStringLiteral("user-a")));
        QVERIFY(c.clipboardHistory().store());
        QCOMPARE(c.pendingTranscriptions().directory(),
            std::optional<QString>(UserDataPaths::pendingDirectory(QStringLiteral("user-a"))));

        // The read the first turn would have made is not made again.
        QTRY_COMPARE_WITH_TIMEOUT(h.usageRequests(), 1, 20000);
        QCOMPARE(h.journal.count(QStringLiteral("keychain")), 1);
        QCOMPARE(restored.count(), 1);
    }

    void laterSignInsAndAccountChangesSwitchOnceEach()
    {
        Harness h;
        ServiceContainer& c = h.make();
        AuthService& auth = c.auth();

        auth.adoptOAuthSession({ jwt(QStringLiteral("user-a")), QStringLiteral("r-a") },
            UserResponse { QStringLiteral("user-a"), QStringLiteral("a@example.com") });
        QTRY_COMPARE_WITH_TIMEOUT(h.usageRequests(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(h.vocabularyRequests(), 1, 20000);
        QCOMPARE(c.vocabularyService().userID(), std::optional<QString>(QStringLiteral("user-a")));
        const auto storeA = c.clipboardHistory().store();
        QVERIFY(storeA);

        // The same account published again (a new name): nothing moves.
        auth.adoptOAuthSession({ jwt(QStringLiteral("user-a")), QStringLiteral("r-a2") },
            UserResponse { QStringLiteral("user-a"), QStringLiteral("renamed@example.com") });
        QCOMPARE(c.clipboardHistory().store(), storeA);

        // Another account directly: one switch to it.
        auth.adoptOAuthSession({ jwt(QStringLiteral("user-b")), QStringLiteral("r-b") },
            UserResponse { QStringLiteral("user-b"), QStringLiteral("b@example.com") });
        QTRY_COMPARE_WITH_TIMEOUT(h.usageRequests(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(h.vocabularyRequests(), 2, 20000);
        QCOMPARE(c.vocabularyService().userID(), std::optional<QString>(QStringLiteral("user-b")));
        QVERIFY(c.clipboardHistory().store() != storeA);
        QCOMPARE(c.pendingTranscriptions().directory(),
            std::optional<QString>(UserDataPaths::pendingDirectory(QStringLiteral("user-b"))));
        QCOMPARE(h.backend.lastRequest("GET", usagePath).header("authorization"),
            "Bearer " + jwt(QStringLiteral("user-b")).toUtf8());

        // Sign-out detaches without a request of its own.
        auto signOut = auth.signOut();
        QTRY_VERIFY(!c.vocabularyService().userID());
        QVERIFY(!c.clipboardHistory().store());
        QVERIFY(!c.pendingTranscriptions().directory());
        QVERIFY(!c.usage().stats());
        QCOMPARE(h.usageRequests(), 2);
        QCOMPARE(h.vocabularyRequests(), 2);
    }

    void theRecorderFollowsTheAccountAndTheUsageLimit()
    {
        Harness h;
        h.saveSession(QStringLiteral("user-a"));
        ServiceContainer& c = h.make();

        // The restored account's live socket is prepared once.
        QVERIFY(h.backend.waitForLiveConnections(1, 20000));
        QTRY_COMPARE_WITH_TIMEOUT(h.usageRequests(), 1, 20000);
        QCOMPARE(h.backend.liveConnectionCount(), 1);

        // A capture refused for the usage limit refreshes the figures.
        c.dictationRecorder().onUsageLimitReached();
        QTRY_COMPARE_WITH_TIMEOUT(h.usageRequests(), 2, 20000);
    }

    // The system model's status is read after construction, and a ready model routes
    // the chosen engine's captures to the device. Its recogniser (a decoder of a good
    // half second and about 100 MB) is left alone until a dictation needs it: not at
    // launch under another engine, not when the engine is chosen.
    void theSystemSpeechModelIsRefreshedOnceBuilt()
    {
        Harness h;
        ServiceContainer& c = h.make();
        QCOMPARE(c.appleSpeechModel().state(), AppleSpeechModelState::checking());
        QTRY_COMPARE(c.appleSpeechModel().state(), AppleSpeechModelState::ready());
        QVERIFY(h.platform.speechRecognizer->traces.isEmpty());
        c.voiceEngine().select(VoiceEngine::appleSpeech);
        QTRY_VERIFY(c.appleSpeechModel().isReady());
        QCOMPARE(c.appleSpeechModel().locale(), std::optional(QStringLiteral("en-US")));
        QTRY_COMPARE(c.dictationRecorder().nextDictationRoute(), DictationRoute::appleSpeech);
        QVERIFY(h.platform.speechRecognizer->traces.isEmpty());
    }

    void signedOutPreparesNoLiveSocket()
    {
        Harness h;
        h.make();
        QCoreApplication::processEvents();
        QCOMPARE(h.backend.liveConnectionCount(), 0);
    }

    void accessibilityGrantRebuildsTheKeyTapsOncePerTransition_data()
    {
        QTest::addColumn<PermissionStatus>("atLaunch");
        QTest::addColumn<QList<PermissionStatus>>("later");
        QTest::addColumn<int>("rebuilds");

        using S = PermissionStatus;
        QTest::newRow("granted at launch, unchanged") << S::granted << QList<S> { S::granted } << 0;
        QTest::newRow("granted while running") << S::denied << QList<S> { S::granted, S::granted } << 1;
        QTest::newRow("revoked") << S::granted << QList<S> { S::denied } << 0;
        QTest::newRow("granted twice") << S::denied << QList<S> { S::granted, S::denied, S::granted } << 2;
        QTest::newRow("unknown, then denied") << S::unknown << QList<S> { S::denied } << 0;
    }

    void accessibilityGrantRebuildsTheKeyTapsOncePerTransition()
    {
        QFETCH(PermissionStatus, atLaunch);
        QFETCH(QList<PermissionStatus>, later);
        QFETCH(int, rebuilds);

        Harness h;
        h.accessibility = atLaunch;
        ServiceContainer& c = h.make();
        c.hotkeyService().registerHotkeys(); // as the pipeline's wire-up does
        LogCapture log(QStringLiteral("hotkey"));
        for (PermissionStatus status : later) {
            h.accessibility = status;
            c.permissions().refreshNow();
        }
        QCOMPARE(log.matching(QStringLiteral("Accessibility granted")).size(), rebuilds);
    }

    void constructionFollowsTheOrder()
    {
        Harness h;
        h.saveSession(QStringLiteral("user-a"));
        LogCapture log(QStringLiteral("container"));
        ServiceContainer& c = h.make();

        // Permissions first, then launch at login; the session's restore once
        // construction is over, on the event loop's first turn.
        const qsizetype permissions = h.journal.indexOf(QStringLiteral("accessibility"));
        const qsizetype loginItem = h.journal.indexOf(QStringLiteral("login item"));
        QVERIFY(permissions >= 0);
        QVERIFY(loginItem > permissions);
        QVERIFY(!h.journal.contains(QStringLiteral("keychain")));
        QCOMPARE(log.lines().value(log.lines().size() - 1),
            QStringLiteral("ServiceContainer initialized — pipeline wired (on-device STT when available)"));
        QSignalSpy restored(&c.auth(), &AuthService::savedSessionRestored);
        QVERIFY(restored.wait());
        QVERIFY(h.journal.indexOf(QStringLiteral("keychain")) > loginItem);
        QVERIFY(c.vocabularyService().userID());
    }

    // The Parakeet model manager and its policy are built and started with the
    // container, but with another engine chosen the speech library is not asked about
    // and the files are not looked at: choosing Parakeet does both, once.
    void theParakeetEngineWaitsToBeChosen()
    {
        Harness h;
        h.saveSession(QStringLiteral("user-a"));
        LogCapture log(QStringLiteral("parakeet-model"));
        ServiceContainer& c = h.make();
        QVERIFY(h.journal.contains(QStringLiteral("accessibility")));
        QVERIFY(h.journal.contains(QStringLiteral("login item")));
        QVERIFY(!h.journal.contains(QStringLiteral("parakeet runtime")));
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(c.parakeetModel().state(), ParakeetModelState::of(ParakeetModelState::Kind::checking));
        QCOMPARE(&c.parakeetPolicy().model(), &c.parakeetModel());
        QVERIFY(c.parakeetModel().modelDirectory().endsWith(
            QStringLiteral("/Models/sherpa-onnx-nemo-parakeet-tdt-0.6b-v2-int8")));
        // Chosen: looked at once, nothing on disk, nothing loaded; the recorder routes to
        // it only when it is ready.
        c.voiceEngine().select(VoiceEngine::parakeet);
        QCOMPARE(h.journal.count(QStringLiteral("parakeet runtime")), 1);
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Parakeet model on disk: false") });
        QCOMPARE(c.parakeetModel().state(), ParakeetModelState::of(ParakeetModelState::Kind::notDownloaded));
        QCOMPARE(c.dictationRecorder().nextDictationRoute(), DictationRoute::cloud);
    }

    // The on-device recogniser readies its model after construction, once the event
    // loop runs, when that engine is chosen at launch, and whenever it is chosen later.
    void theOnDeviceModelIsReadiedWhenItsEngineIsChosen_data()
    {
        QTest::addColumn<QString>("atLaunch");
        QTest::addColumn<int>("readiedAtLaunch");
        QTest::newRow("cloud") << QStringLiteral("cloud") << 0;
        QTest::newRow("on-device") << QStringLiteral("appleSpeech") << 1;
        QTest::newRow("Parakeet") << QStringLiteral("parakeet") << 0;
    }
    void theOnDeviceModelIsReadiedWhenItsEngineIsChosen()
    {
        QFETCH(QString, atLaunch);
        QFETCH(int, readiedAtLaunch);
        Harness h;
        h.defaults->setValue(SettingsKeys::voiceEngineSelected, atLaunch);
        ServiceContainer& c = h.make();
        FakeSpeechRecognizer& recognizer = *h.platform.speechRecognizer;
        QCOMPARE(recognizer.prepared, 0); // nothing before the event loop
        QTRY_COMPARE(recognizer.prepared, readiedAtLaunch);
        c.voiceEngine().select(VoiceEngine::cloud);
        QCOMPARE(recognizer.prepared, readiedAtLaunch);
        c.voiceEngine().select(VoiceEngine::appleSpeech);
        QCOMPARE(recognizer.prepared, readiedAtLaunch + 1);
    }

    // A term learned from an edit shows on the indicator's notice, and its
    // Undo deletes that term on the backend.
    void learnedTermsReachTheIndicatorAndUndoDeletesThem()
    {
        Harness h;
        const QUuid id(QStringLiteral("6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f"));
        h.backend.route("GET", vocabularyPath,
            ScriptedReply::json(200,
                QByteArray(R"([{"id":"6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f","term":"Quorvik","source":"learned"}])")));
        h.backend.route("DELETE", vocabularyPath, ScriptedReply::empty(204));
        h.saveSession(QStringLiteral("user-a"));
        ServiceContainer& c = h.make();
        QTRY_COMPARE_WITH_TIMEOUT(c.vocabularyService().terms().size(), 1, 20000);
        const VocabularyTerm term = c.vocabularyService().terms().first();

        c.editWatcher().onLearnedTermsChanged({ term }, {});
        QCOMPARE(c.indicator().state().kind(), IndicatorState::Kind::learnedTerms);

        c.indicator().onUndoLearnedTerms({ id });
        QTRY_COMPARE_WITH_TIMEOUT(h.backend.requests("DELETE", vocabularyPath).size(), 1, 20000);
        QTRY_VERIFY(c.vocabularyService().terms().isEmpty());
    }

    // The indicator's start button reaches the pipeline from the main loop, not
    // inside the click; signed out, it asks for a sign-in.
    void theIndicatorsStartButtonReachesThePipelineLater()
    {
        Harness h;
        ServiceContainer& c = h.make();
        QVERIFY(c.indicator().onDictateTapped && c.indicator().onCancelTapped && c.indicator().onConciseTapped
            && c.indicator().onConfirmTapped && c.indicator().onCleanupRetry);
        c.indicator().onDictateTapped();
        QVERIFY(c.indicator().state().kind() != IndicatorState::Kind::signInRequired);
        QTRY_COMPARE(c.indicator().state().kind(), IndicatorState::Kind::signInRequired);
    }

    // A refused microphone opens the desktop's sound settings, where the onboarding's
    // "Open Settings" goes too.
    void aDeniedMicrophoneOpensTheSoundSettings()
    {
        Harness h;
        ServiceContainer& c = h.make();
        auto& workspace = static_cast<FakeWorkspace&>(c.workspace());
        h.platform.audioInput->setAuthorization(MicrophoneAuthorization::denied);
        auto starting = c.dictationRecorder().start(std::nullopt, std::nullopt);
        const auto started = QCoro::waitFor(starting);
        QVERIFY(!started);
        QCOMPARE(started.error(), AudioRecorderError::permissionDenied(true));
        QCOMPARE(workspace.openedPanes, QList<Workspace::SettingsPane> { Workspace::SettingsPane::microphone });
    }

    void editWatcherReadsTheFocusedFieldThroughTheDesktopReader()
    {
        Harness h;
        ServiceContainer& c = h.make();
        auto& workspace = static_cast<FakeWorkspace&>(c.workspace());
        FakeAccessibilityReader& reader = *h.platform.accessibilityReader;
        const qint64 pid = 4242;
        workspace.frontmost = Workspace::FrontmostApplication { QStringLiteral("editor"), QStringLiteral("Editor"), 5,
            std::optional<qint64>(pid) };
        auto application = FakeAccessibilityReader::node();
        auto password = FakeAccessibilityReader::node(QStringLiteral("password text"));
        password->text = QStringLiteral("secret");
        application->focused = AccessibilityReader::Element(password);
        reader.applications.insert(pid, application);

        LogCapture log(QStringLiteral("dictionary-learning"));
        c.editWatcher().watch(QStringLiteral("secret"));
        QVERIFY(c.editWatcher().isWatching());
        QTRY_COMPARE(log.matching(QStringLiteral("Edit watch")),
            QStringList { QStringLiteral("Edit watch aborted: secure field") });
        QCOMPARE(reader.textReads, 0);

        // The setting it follows is the program's own.
        h.defaults->setValue(QStringLiteral("dictionary.learnFromEdits"), false);
        c.editWatcher().watch(QStringLiteral("secret"));
        QVERIFY(!c.editWatcher().isWatching());
    }

    void thePipelineIsBuiltAndWired()
    {
        Harness h;
        h.saveSession(QStringLiteral("user-a"));
        LogCapture log(QStringLiteral("pipeline"));
        ServiceContainer& c = h.make();
        QCOMPARE(c.pipeline().state(), RecordingPipeline::PipelineState::idle);
        QVERIFY(c.hotkeyService().onToggleRecord && c.hotkeyService().onToggleRecordReleased);
        QVERIFY(c.hotkeyService().onCancelRecord && c.hotkeyService().onSubmitAsk);
        QVERIFY(c.dictationRecorder().onCaptureRefusedForUsageLimit);
        QCOMPARE(log.matching(QStringLiteral("Pipeline wired and hotkeys registered")).size(), 1);

        // Starting a capture silences a recording being played.
        c.audioPlayback().toggle(QUuid::createUuid(), h.home.filePath(QStringLiteral("a.m4a")));
        QVERIFY(c.audioPlayback().isPlaying());
        QVERIFY(c.pipeline().onRecordingWillStart);
        c.pipeline().onRecordingWillStart();
        QVERIFY(!c.audioPlayback().isPlaying());
    }

    void aTransformHotkeyRunsTheTransformOnThePipeline()
    {
        // Signed out, the run stops at its first check, which names the transform.
        Harness h;
        LogCapture log(QStringLiteral("pipeline"));
        ServiceContainer& c = h.make();
        c.transformService().setHotkey(TransformService::conciseID(),
            HotkeyBinding { 40, HotkeyBinding::controlMask | HotkeyBinding::optionMask });
        QVERIFY(!h.platform.hotkeys->registrations.isEmpty());
        const auto id = h.platform.hotkeys->registrations.last().id;
        h.platform.hotkeys->send(id, true);
        h.platform.hotkeys->send(id, false);
        QTRY_COMPARE(log.matching(QStringLiteral("transform[Concise] ignored — not signed in")).size(), 1);
    }

    void savedRecordingsThatLeaveTheHistoryStopPlaying()
    {
        Harness h;
        h.saveSession(QStringLiteral("user-a"));
        ServiceContainer& c = h.make();
        const QUuid id = QUuid::createUuid();
        c.audioPlayback().toggle(id, h.home.filePath(QStringLiteral("a.m4a")));
        QVERIFY(c.audioPlayback().isPlaying());

        // The history publishes no recording ids for the next account.
        emit c.clipboardHistory().audioEntryIDsChanged();
        QVERIFY(!c.audioPlayback().isPlaying());
    }

    // The Bluetooth-microphone notice comes right after the indicator, in a panel of
    // its own beside the indicator's, and its Switch answers the monitor.
    void theBluetoothNoticeShowsBesideTheIndicatorAndAnswersTheMonitor()
    {
        Harness h;
        h.platform.panels = true;
        ServiceContainer& c = h.make();
        const qsizetype indicator = h.journal.indexOf(QStringLiteral("indicator panel"));
        const qsizetype notice = h.journal.indexOf(QStringLiteral("notice panel"));
        const qsizetype loginItem = h.journal.indexOf(QStringLiteral("login item"));
        QVERIFY(indicator > h.journal.indexOf(QStringLiteral("accessibility")));
        QVERIFY(notice > indicator);
        QVERIFY(loginItem > notice);
        BluetoothMicrophoneNotificationController& controller = c.bluetoothMicrophoneNotificationController();
        FakeIndicatorPanel& panel = *h.platform.noticePanel;
        QCOMPARE(controller.panel(), static_cast<IndicatorPanel*>(&panel));
        QVERIFY(!panel.visible);

        FakeAudioInput& input = *h.platform.audioInput;
        const auto mic
            = FakeAudioInput::makeDevice(QStringLiteral("mic"), QStringLiteral("Desk Mic"), AudioTransport::builtIn);
        const auto buds
            = FakeAudioInput::makeDevice(QStringLiteral("bt1"), QStringLiteral("Buds"), AudioTransport::bluetooth);
        input.setDevices({ mic });
        input.setDefaultID(QStringLiteral("mic"));
        c.bluetoothMicrophoneMonitor().start();
        input.setDevices({ mic, buds });
        emit input.deviceConnected(buds);
        QTRY_VERIFY(panel.visible);
        QCOMPARE(controller.newName(), QStringLiteral("Buds"));
        const auto origin
            = c.indicator().nearbyNotificationOrigin(BluetoothMicrophoneNotificationController::panelSize);
        QVERIFY(origin);
        QCOMPARE(panel.currentFrame, QRect(*origin, BluetoothMicrophoneNotificationController::panelSize));

        // The panel's click on Switch reaches the monitor through the controller.
        QCOMPARE(panel.container().interactionDelegate, static_cast<IndicatorInteractionDelegate*>(&controller));
        panel.container().interactionDelegate->indicatorClicked(IndicatorHitRegion::switchMicrophone);
        QVERIFY(!panel.visible);
        QCOMPARE(h.defaults->stringValue(QStringLiteral("mic.deviceID")), QStringLiteral("bt1"));
    }
};

QUORVIK_TEST_MAIN(tst_ServiceContainer)

} // namespace ServiceContainerTests

#include "tst_ServiceContainer.moc"

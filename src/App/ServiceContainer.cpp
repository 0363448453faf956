#include "App/ServiceContainer.h"

#include "Config/AppConstants.h"
#include "Config/UserDefaults.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Utilities/FireAndForget.h"

#include <QPointer>
#include <QSet>

namespace quorvik {

namespace {

// A trigger that runs a pipeline operation from the main loop, never inside the
// caller's own event handling (a click on the indicator, a hotkey), and does nothing
// once the pipeline is gone.
template <typename Operation> std::function<void()> onPipeline(RecordingPipeline* pipeline, Operation operation)
{
    return [p = QPointer<RecordingPipeline>(pipeline), operation] {
        if (!p)
            return;
        QMetaObject::invokeMethod(
            p.data(),
            [p, operation] {
                if (p)
                    fireAndForget(operation(*p));
            },
            Qt::QueuedConnection);
    };
}

} // namespace

namespace {

constexpr qint64 askHistoryLimit = 500;

} // namespace

ServiceContainer::ServiceContainer(PlatformRoles roles, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_roles(std::move(roles))
    , m_defaults(defaults)
{
    BackendHTTP& sharedSession = BackendHTTP::shared();
    Workspace& workspace = *m_roles.workspace;

    m_micPermission = std::make_unique<MicPermission>(m_roles.microphoneAccess);
    m_permissions = std::make_unique<PermissionsService>(
        PermissionsService::Providers { {}, m_roles.accessibilityStatus, m_roles.promptAccessibility },
        *m_micPermission, workspace);
    m_bluetoothMicrophoneMonitor = std::make_unique<BluetoothMicrophoneMonitor>(*m_roles.audioInput, m_defaults);
    m_micLevel = std::make_unique<MicLevelMonitor>(*m_roles.audioInput, m_defaults);

    // The keyring store (a platform role) goes to the authentication service. Its read
    // (a round trip to the Secret Service, or an unlock prompt) waits for the event
    // loop's first turn, after what the launch shows first, the tray icon; whatever
    // asks about the session before then reads it at that moment.
    m_auth = std::make_unique<AuthService>(AppConstants::authBaseURL(), AppConstants::oauthAuthorizationEndpoint(),
        AppConstants::supabaseAnonKey(), sharedSession, *m_roles.keychain, nullptr, AuthService::WallClock(),
        AuthService::SessionRestore::whenAsked);
    m_auth->setBrowserSignIn({ &workspace });
    QMetaObject::invokeMethod(
        this,
        [auth = QPointer<AuthService>(m_auth.get())] {
            if (auth)
                auth->restoreSavedSession();
        },
        Qt::QueuedConnection);

    m_voiceEngine = std::make_unique<VoiceEngineSettings>(m_defaults);
    m_appleSpeechModel = std::make_unique<AppleSpeechModelManager>(*m_roles.speechModels);
    // The speech library is probed once, when Parakeet is chosen or its screen shows:
    // without it the engine says it cannot run here and never touches the disk.
    const auto parakeetRuns = [runtime = m_roles.parakeetRuntime] { return runtime && runtime->isAvailable(); };
    m_parakeetModel = std::make_unique<ParakeetModelManager>(std::nullopt, parakeetRuns,
        ParakeetModelBackend::speechPackage(
            m_roles.parakeetRuntime, ParakeetModelBackend::Source::fromBuild(), &sharedSession));
    m_parakeetPolicy = std::make_unique<ParakeetEnginePolicy>(*m_voiceEngine, *m_parakeetModel);
    StreamingDictationRecorder::Collaborators recording;
    recording.requestMicAccessOnce = m_micPermission->requester();
    // A refused microphone points to the desktop's sound settings, as the onboarding's
    // "Open Settings" does.
    recording.batch.openMicrophoneSettings = [permissions = QPointer<PermissionsService>(m_permissions.get())] {
        return permissions && permissions->openMicrophoneSettings();
    };
    recording.onDeviceEngines.appleSpeech = OnDeviceCaptureFactory::appleSpeechEngine(*m_roles.speechRecognizer);
    m_dictationRecorder = std::make_unique<StreamingDictationRecorder>(*m_roles.audioInput, m_defaults, m_auth.get(),
        m_voiceEngine.get(), m_appleSpeechModel.get(), m_parakeetModel.get(), std::move(recording));
    // The system model's status is read once construction is over and the event loop
    // runs; nothing waits for it.
    QMetaObject::invokeMethod(
        this,
        [model = QPointer<AppleSpeechModelManager>(m_appleSpeechModel.get())] {
            if (model)
                fireAndForget(model->refresh());
        },
        Qt::QueuedConnection);
    m_parakeetPolicy->start();
    // The on-device recogniser's model takes a good half second to load: with that
    // engine chosen it loads on its own thread once the event loop runs (after the tray
    // icon), and again whenever it is chosen, so no dictation waits for it.
    const auto prepareOnDevice = [recognizer = m_roles.speechRecognizer.get()](VoiceEngine engine) {
        if (recognizer && engine == VoiceEngine::appleSpeech)
            recognizer->prepare();
    };
    connect(m_voiceEngine.get(), &VoiceEngineChoice::selectedChanged, this, prepareOnDevice);
    QMetaObject::invokeMethod(
        this, [this, prepareOnDevice] { prepareOnDevice(m_voiceEngine->selected()); }, Qt::QueuedConnection);

    m_theme = std::make_unique<ThemeService>(m_defaults);
    m_theme->apply();
    m_usage = std::make_unique<UsageService>(AppConstants::usageEndpoint(), *m_auth, sharedSession);
    m_transcriptionService = std::make_unique<TranscriptionService>(AppConstants::transcribeEndpoint(), *m_auth);
    m_assistantService = std::make_unique<AssistantService>(AppConstants::askEndpoint(), *m_auth, &sharedSession);
    m_assistantActionExecutor = std::make_unique<AssistantActionExecutor>(workspace);
    m_cleanupService = std::make_unique<CleanupService>(AppConstants::cleanupEndpoint(), *m_auth);
    m_rewriteService = std::make_unique<RewriteService>(AppConstants::rewriteEndpoint(), *m_auth, sharedSession);
    m_vocabularyService = std::make_unique<VocabularyService>(
        *m_auth, AppConstants::vocabularyTermsEndpoint(), sharedSession, m_defaults);
    // Synthetic keystrokes need the same permission the permissions service reports.
    m_pasteService = std::make_unique<PasteService>(*m_roles.pasteboard, *m_roles.keystrokes, workspace,
        [status = m_roles.accessibilityStatus] { return status && status() == PermissionStatus::granted; });
    m_pasteService->setAccessibilityReader(m_roles.accessibilityReader.get());
    // Nothing per-user is attached before the user switch supplies an id.
    m_clipboardHistory = std::make_unique<ClipboardHistory>(m_defaults, m_roles.recordingEncoding);
    m_askHistory = std::make_unique<AskHistory>(askHistoryLimit);
    m_audioPlayback = std::make_unique<AudioPlaybackController>(m_roles.openAudioPlayer);
    m_pendingTranscriptions = std::make_unique<PendingTranscriptions>();
    m_recordingUploader = std::make_unique<RecordingUploader>(
        AppConstants::attachRecordingAudioEndpoint(), AppConstants::supabaseAnonKey(), *m_auth);
    m_hotkeyService = std::make_unique<HotkeyService>(m_defaults, std::move(m_roles.globalHotkeys),
        std::make_unique<AskHotkeyListener>(std::move(m_roles.askKeyTap)),
        std::make_unique<BareModifierListener>(std::move(m_roles.bareModifierKeyTap)));
    // The hotkey service checks the permission itself before it rebuilds its key taps;
    // it learns the state current now, before anything registers.
    m_hotkeyService->setAccessibilityGranted(m_permissions->accessibility() == PermissionStatus::granted);
    if (m_roles.hotkeysRoad) {
        m_hotkeyService->setKeysRoad(m_roles.hotkeysRoad());
        if (m_roles.watchHotkeysRoad) {
            m_roles.watchHotkeysRoad(
                [service = QPointer<HotkeyService>(m_hotkeyService.get()), road = m_roles.hotkeysRoad] {
                    if (service)
                        service->setKeysRoad(road());
                });
        }
    }

    // The one indicator, for the life of the process; the pipeline will present through
    // it. Its paste target is the desktop's frontmost application with an editable focus.
    m_indicator = std::make_unique<IndicatorController>(m_defaults, std::move(m_roles.indicatorPanel));
    m_indicator->pasteTargetMonitor().useDesktop(workspace, m_roles.accessibilityReader.get());
    m_indicator->setPasteboard(m_roles.pasteboard.get());
    // The Bluetooth-microphone notice, in a panel of its own placed beside the indicator.
    m_bluetoothMicrophoneNotificationController = std::make_unique<BluetoothMicrophoneNotificationController>(
        *m_bluetoothMicrophoneMonitor, *m_indicator, std::move(m_roles.bluetoothNoticePanel));

    m_launchAtLogin = std::make_unique<LaunchAtLoginService>(*m_roles.loginItem);
    m_sounds = std::make_unique<SoundFeedback>(m_defaults, *m_roles.soundPlayer);
    m_updateService = std::make_unique<UpdateService>(*m_roles.updater);
    m_qualityReporter = std::make_unique<TranscriptionQualityReporter>(
        AppConstants::reportTranscriptionQualityEndpoint(), *m_auth, sharedSession);
    m_pasteTargetReporter
        = std::make_unique<PasteTargetReporter>(AppConstants::reportPasteTargetEndpoint(), *m_auth, sharedSession);
    m_pasteTargetTracking = std::make_unique<PasteTargetTracking>(m_roles.accessibilityReader.get(), workspace);

    // The spell checker (a platform role) loads its dictionary on first use.
    m_dictionaryLearning = std::make_unique<DictionaryLearningAnalyzer>(*m_vocabularyService, *m_roles.spellChecker);

    // The edit watcher reconciles through a reconciler of its own over the same
    // analyzer and vocabulary, and reads the focused field with the quarter-second
    // time-out of its reads. Its learned-terms callback goes to the indicator's
    // learned-terms notice.
    m_focusedFieldReader = std::make_unique<FocusedFieldReader>(m_roles.accessibilityReader.get(), workspace);
    m_editWatcher = std::make_unique<PostPasteEditWatcher>(
        *m_dictionaryLearning, *m_vocabularyService, *m_focusedFieldReader, m_defaults);
    // what an edit taught (or took back) shows on the indicator's notice.
    m_editWatcher->onLearnedTermsChanged = [indicator = QPointer<IndicatorController>(m_indicator.get())](
                                               const QList<VocabularyTerm>& added, const QList<QUuid>& removed) {
        if (indicator)
            indicator->updateLearnedTerms(added, QSet<QUuid>(removed.begin(), removed.end()));
    };
    // the notice's Undo withdraws those terms again.
    m_indicator->onUndoLearnedTerms
        = [vocabulary = QPointer<VocabularyService>(m_vocabularyService.get())](const QList<QUuid>& ids) {
              if (vocabulary)
                  fireAndForget(vocabulary->undoLearned(ids));
          };
    // the all-transforms button opens their page.
    m_indicator->onTransformsTapped = [] { QuorvikAppDelegate::openRoute(QStringLiteral("transforms")); };
    // an Ask answer's source opens in the browser. The executor lives as long as
    // the indicator: both belong to this container.
    m_indicator->onAskSourceTapped
        = [executor = m_assistantActionExecutor.get()](const QUrl& url) { executor->openSource(url); };

    // The pipeline installs its own handler for captures the server refuses for the
    // usage limit; its wire-up sets the hotkey callbacks and registers the hotkeys.
    RecordingPipeline::Collaborators pipeline;
    pipeline.recorder = m_dictationRecorder.get();
    pipeline.transcription = m_transcriptionService.get();
    pipeline.cleanupFormatter = m_cleanupService.get();
    pipeline.rewrite = m_rewriteService.get();
    pipeline.paste = m_pasteService.get();
    pipeline.history = m_clipboardHistory.get();
    pipeline.indicator = m_indicator.get();
    pipeline.auth = m_auth.get();
    pipeline.hotkeys = m_hotkeyService.get();
    pipeline.sounds = m_sounds.get();
    pipeline.pending = m_pendingTranscriptions.get();
    pipeline.assistant = m_assistantService.get();
    pipeline.actionExecutor = m_assistantActionExecutor.get();
    pipeline.workspace = &workspace;
    pipeline.defaults = &m_defaults;
    pipeline.uploader = m_recordingUploader.get();
    pipeline.quality = m_qualityReporter.get();
    pipeline.askHistory = m_askHistory.get();
    pipeline.scheduleUsageRefresh = [usage = QPointer<UsageService>(m_usage.get())] {
        if (usage)
            usage->scheduleRefresh();
    };
    pipeline.pasteTargets = m_pasteTargetReporter.get();
    pipeline.pasteTargetTracking = m_pasteTargetTracking.get();
    pipeline.editWatcher = m_editWatcher.get();
    pipeline.cleanupRetry = CleanupRetryPolicy {};
    m_pipeline = std::make_unique<RecordingPipeline>(std::move(pipeline));
    m_pipeline->wireUp();
    // A capture ends in a paste: the clipboard's snapshot is taken while the user speaks.
    connect(m_pipeline.get(), &RecordingPipeline::stateChanged, this,
        [pipeline = m_pipeline.get(), pasteboard = m_roles.pasteboard.get()] {
            pasteboard->keepSnapshotReady(pipeline->state() != RecordingPipeline::PipelineState::idle);
        });
    // The indicator's buttons. Start is a toggle-mode press whatever the recording
    // mode; Concise runs the built-in transform.
    RecordingPipeline* const pipelineTarget = m_pipeline.get();
    m_indicator->onDictateTapped = onPipeline(pipelineTarget, [](RecordingPipeline& p) { return p.toggleRecord(); });
    m_indicator->onConciseTapped = onPipeline(
        pipelineTarget, [](RecordingPipeline& p) { return p.runTransform(TransformService::conciseID()); });
    m_indicator->onCancelTapped = onPipeline(pipelineTarget, [](RecordingPipeline& p) { return p.cancelRecord(); });
    m_indicator->onConfirmTapped = onPipeline(pipelineTarget, [](RecordingPipeline& p) { return p.submitAsk(); });
    m_indicator->onCleanupRetry
        = onPipeline(pipelineTarget, [](RecordingPipeline& p) { return p.retryFailedCleanup(); });

    observeAccessibility();

    m_transformService = std::make_unique<TransformService>(*m_hotkeyService, m_defaults);
    // A transform's hotkey runs it on the pipeline, from the main loop once the hotkey
    // service has finished its own event handling.
    m_pipeline->setTransforms(m_transformService.get());
    m_transformService->wireUp([pipelineTarget = m_pipeline.get()](const QUuid& id) {
        onPipeline(pipelineTarget, [id](RecordingPipeline& p) { return p.runTransform(id); })();
    });

    m_indicator->bindDictationRecorder(m_dictationRecorder.get());
    // A capture the server refused for the usage limit refreshes the figures.
    m_dictationRecorder->onUsageLimitReached = [usage = QPointer<UsageService>(m_usage.get())] {
        if (usage)
            usage->scheduleRefresh();
    };
    m_indicator->bindHotkeys(*m_hotkeyService);
    // Then the indicator's buttons, once the pipeline exists.

    observeUser();

    // Starting a capture silences a recording being played.
    m_pipeline->onRecordingWillStart = [playback = QPointer<AudioPlaybackController>(m_audioPlayback.get())] {
        if (playback)
            playback->stop();
    };

    observeSavedRecordings();

    m_log.info("ServiceContainer initialized — pipeline wired (on-device STT when available)");
}

ServiceContainer::~ServiceContainer() = default;

void ServiceContainer::hostIndicatorView(QQuickItem* root) const
{
    if (m_indicator->panel() && m_roles.hostIndicatorView)
        m_roles.hostIndicatorView(root);
}

void ServiceContainer::shapeIndicatorPanel(const QList<QRect>& shape) const
{
    if (m_indicator->panel() && m_roles.shapeIndicatorPanel)
        m_roles.shapeIndicatorPanel(shape);
}

void ServiceContainer::hostBluetoothNoticeView(QQuickItem* root) const
{
    if (m_bluetoothMicrophoneNotificationController->panel() && m_roles.hostBluetoothNoticeView)
        m_roles.hostBluetoothNoticeView(root);
}

void ServiceContainer::shapeBluetoothNoticePanel(const QList<QRect>& shape) const
{
    if (m_bluetoothMicrophoneNotificationController->panel() && m_roles.shapeBluetoothNoticePanel)
        m_roles.shapeBluetoothNoticePanel(shape);
}

void ServiceContainer::observeAccessibility()
{
    // Only changes count: the state at start-up was handed over when the hotkey service
    // was built, and a permission granted from the start needs no rebuild.
    QPointer<HotkeyService> hotkeys = m_hotkeyService.get();
    connect(m_permissions.get(), &PermissionsService::accessibilityChanged, this, [hotkeys](PermissionStatus status) {
        if (hotkeys)
            hotkeys->setAccessibilityGranted(status == PermissionStatus::granted);
    });
}

void ServiceContainer::observeUser()
{
    auto currentID = [this]() -> std::optional<QString> {
        const auto& user = m_auth->user();
        if (!user)
            return std::nullopt;
        return user->id;
    };
    connect(m_auth.get(), &AuthService::userChanged, this, [this, currentID] { switchUser(currentID()); });
    // The launch's switch comes with the saved session: the restored user's own
    // (through the user's change), or none.
    if (m_auth->isSessionRestored())
        switchUser(currentID());
    else
        connect(
            m_auth.get(), &AuthService::savedSessionRestored, this, [this, currentID] { switchUser(currentID()); },
            Qt::SingleShotConnection);
}

void ServiceContainer::switchUser(const std::optional<QString>& userID)
{
    // A republished user (a new name or picture) is the same account: nothing moves.
    if (m_switchedUserID && *m_switchedUserID == userID)
        return;
    const bool atLaunch = !m_switchedUserID;
    m_switchedUserID = userID;

    // The recorder releases the previous account's prepared live connection and
    // prepares one for the new account. At launch the pipeline's wire-up has just
    // prepared one for the restored session, which is this account's.
    if (!atLaunch || !userID)
        m_dictationRecorder->authenticationDidChange(userID.has_value());
    m_clipboardHistory->switchTo(userID);
    m_askHistory->switchTo(userID);
    m_pendingTranscriptions->switchTo(userID);
    // The figures shown belong to the account that was signed in before.
    m_usage->replaceStats(std::nullopt);
    if (userID) {
        fireAndForget(m_usage->refresh());
        m_vocabularyService->attach(userID);
        m_vocabularyService->refresh();
    } else {
        m_vocabularyService->attach(std::nullopt);
    }
}

void ServiceContainer::observeSavedRecordings()
{
    // A recording whose history entry is gone (deleted, or another account's) stops.
    auto stopOthers = [this] { m_audioPlayback->stopUnlessAmong(m_clipboardHistory->audioEntryIDs()); };
    connect(m_clipboardHistory.get(), &ClipboardHistory::audioEntryIDsChanged, this, stopOthers);
    stopOthers();
}

} // namespace quorvik

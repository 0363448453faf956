#include "App/QuorvikApp.h"
#include "BuildSettings.h"
#include "Linux/X11/X11KeyTable.h"

#include "Audio/FFmpegLibrary.h"
#include "Logging/Logger.h"
#include "Pipeline/RecordingPipeline.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Views/Components/MenuBarIcon.h"
#include "Views/Main/MainWindowFactory.h"
#include "Views/Theme/Tokens.h"
#include "Vocabulary/VocabularyService.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QThreadPool>

namespace quorvik {

QuorvikApp::QuorvikApp(PlatformRoles roles, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_processStartDate(QDateTime::currentDateTimeUtc())
    , m_processStart(ContinuousClock::now())
    , m_container(std::make_unique<ServiceContainer>(std::move(roles), defaults))
    , m_pipelineState(std::make_unique<PipelineStateSource>())
    , m_windowHost(std::make_unique<QtWindowHost>([this] { return makeMainWindow(); }))
    , m_menu(std::make_unique<QMenu>())
    , m_tray(std::make_unique<QSystemTrayIcon>())
{
    const Logger log(LogCategory::app);
    // Every QML engine made from here on follows the user's appearance.
    Tokens::setThemeService(&m_container->theme());
    // The indicator's view (its QML) is made on the event loop's first turn, where the
    // panel also shows first: a launch shows its tray icon without waiting for either.
    QMetaObject::invokeMethod(
        this, [this] { m_indicatorView = std::make_unique<IndicatorViewHost>(*m_container); }, Qt::QueuedConnection);
    m_bluetoothNoticeView = std::make_unique<BluetoothNoticeViewHost>(*m_container);
    QuorvikAppDelegate::setHost(m_windowHost.get());
    // The main window's status pill follows the pipeline.
    const auto followPipeline
        = [this] { m_pipelineState->setState(PipelineStateSource::State(int(m_container->pipeline().state()))); };
    connect(&m_container->pipeline(), &RecordingPipeline::stateChanged, m_pipelineState.get(), followPipeline);
    followPipeline();

    m_trayMenu = std::make_unique<TrayMenu>(*m_container, *m_menu);

    // One icon for the tray and every window frame.
    const QIcon icon = MenuBarIcon::icon();
    QGuiApplication::setWindowIcon(icon);
    m_tray->setIcon(icon);
    m_tray->setToolTip(QStringLiteral("Quorvik"));
    m_tray->setContextMenu(m_menu.get());
    // The tray shows the menu on a right click by itself; the icon's activation (a left
    // click, where the tray host reports one) opens the main window, as a dock icon does;
    // a second click soon after comes as a double click.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            QuorvikAppDelegate::openMainWindow();
    });
    m_tray->show();
    // The tray icon stands for the program from now on; it also watches for Bluetooth
    // microphones from here (Linux shows no label of its own for it).
    m_container->bluetoothMicrophoneMonitor().start();

    // FFmpeg is opened on a worker once the event loop runs, so the first recording
    // does not wait for its codecs to load.
    QMetaObject::invokeMethod(
        this, [] { QThreadPool::globalInstance()->start([] { (void)FFmpegLibrary::load(); }); }, Qt::QueuedConnection);

    // Decides on the first turn of the event loop whether the main window is needed now.
    m_firstRun = std::make_unique<FirstRunTrigger>(*m_container);

    const bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    log.info("Quorvik started (tray available=%1)", trayAvailable);
    if (!trayAvailable) {
        // Without a tray host the icon is nowhere to be seen: the window is the way in.
        log.info("No system tray — opening the main window");
        QuorvikAppDelegate::openMainWindow();
    }
}

QuorvikApp::~QuorvikApp()
{
    if (QuorvikAppDelegate::host() == m_windowHost.get())
        QuorvikAppDelegate::setHost(nullptr);
    m_windowHost.reset();
    Tokens::setThemeService(nullptr);
}

namespace {

// Transcribe and Retry of History's detail pane and Transcribe of Home's activity
// rows: the pipeline outlives every window, but the re-transcription is awaited from a
// pane or row that may go first.
QCoro::Task<> transcribe(QPointer<RecordingPipeline> pipeline, QUuid id)
{
    if (!pipeline)
        co_return;
    auto transcribing = pipeline->transcribeHistoryRecording(id);
    co_await transcribing;
}

} // namespace

std::unique_ptr<QWindow> QuorvikApp::makeMainWindow()
{
    ServiceContainer& c = *m_container;
    Services services;
    services.auth = &c.auth();
    services.theme = &c.theme();
    services.usage = &c.usage();
    services.vocabulary = &c.vocabularyService();
    services.workspace = &c.workspace();
    services.vocabularyService = &c.vocabularyService();
    services.defaults = &c.defaults();
    services.history = &c.clipboardHistory();
    services.pending = &c.pendingTranscriptions();
    services.pipeline = m_pipelineState.get();
    services.permissions = &c.permissions();
    services.hotkeys = &c.hotkeyService();
    services.audioInput = &c.audioInput();
    services.micPermission = &c.micPermission();
    services.pasteboard = &c.pasteboard();
    services.transforms = &c.transformService();
    services.voiceEngine = &c.voiceEngine();
    services.appleSpeechModel = &c.appleSpeechModel();
    services.parakeetModel = &c.parakeetModel();
    services.parakeetPolicy = &c.parakeetPolicy();
    services.askHistory = &c.askHistory();
    services.actionExecutor = &c.assistantActionExecutor();
    // Qt's native scan code of an X key event is its X keycode.
    services.keyCode = [](quint32 nativeScanCode) -> std::optional<std::uint16_t> {
        if (nativeScanCode > 0xFF)
            return std::nullopt;
        return X11KeyTable::keyCode(static_cast<std::uint8_t>(nativeScanCode));
    };
    services.modifierFlags = [](quint32 nativeScanCode) -> std::uint64_t {
        return nativeScanCode > 0xFF ? 0 : X11KeyTable::modifierFlags(static_cast<std::uint8_t>(nativeScanCode));
    };
    services.micLevel = &c.micLevel();
    services.indicator = &c.indicator();
    services.launchAtLogin = &c.launchAtLogin();
    services.updates = &c.updateService();
    services.buildNumber = QString::fromUtf8(build::kBuildNumber);
    services.learning = &c.dictionaryLearning();
    services.vocabulary = &c.vocabularyService();
    services.workspace = &c.workspace();
    services.onTranscribe = [pipeline = QPointer(&c.pipeline())](QUuid id) { return transcribe(pipeline, id); };
    services.playback = &c.audioPlayback();
    services.version = QCoreApplication::applicationVersion();
    services.processStart = m_processStart;
    services.openMainWindow = [] { QuorvikAppDelegate::openMainWindow(); };
    services.openSignIn = [] { QuorvikAppDelegate::openSignIn(); };
    services.quit = [] { QCoreApplication::quit(); };
    std::unique_ptr<QQuickWindow> window = MainWindowFactory::create(std::move(services));
    // A window opened again (a close destroys it) comes back on the route it showed last.
    if (MainWindowRoot* root = MainWindowFactory::root(window.get())) {
        NavigationModel* nav = root->nav();
        if (m_lastRoute)
            nav->select(*m_lastRoute);
        connect(nav, &NavigationModel::routeChanged, this, [this, nav] { m_lastRoute = nav->route(); });
    }
    return window;
}

} // namespace quorvik

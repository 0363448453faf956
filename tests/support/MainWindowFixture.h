#pragma once

#include "Account/UsageService.h"
#include "App/QtWindowHost.h"
#include "Config/UserDefaults.h"
#include "Dictation/VoiceEngineSettings.h"
#include "Indicator/IndicatorController.h"
#include "Linux/Desktop/XdgAutostartLoginItem.h"
#include "OnDevice/Parakeet/ParakeetEnginePolicy.h"
#include "OnDevice/Parakeet/ParakeetModelManager.h"
#include "OnDevice/SystemRecognizer/AppleSpeechModelManager.h"
#include "Shell/LaunchAtLoginService.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Shell/ThemeService.h"
#include "Stores/PendingTranscriptions.h"
#include "Utilities/ContinuousClock.h"
#include "Views/Main/MainWindowFactory.h"
#include "Views/Theme/Tokens.h"
#include "Views/Window/NavigationModel.h"
#include "Views/Window/PipelineStateSource.h"
#include "Vocabulary/VocabularyService.h"
#include "support/AuthServiceHarness.h"
#include "support/FakeFilePicker.h"
#include "support/FakePasteboard.h"
#include "support/FakeWorkspace.h"
#include "support/QuickItems.h"
#include "support/WindowTestSteps.h"
#include "support/XTestInput.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace quorvik::test {

// The main window as the program opens it, over a signed-in account on the test
// backend, behind the window router.
struct MainWindowFixture {
    AuthServiceHarness auth;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    std::unique_ptr<ThemeService> theme;
    QTemporaryDir pendingDir;
    std::unique_ptr<PendingTranscriptions> pending;
    PipelineStateSource pipeline;
    std::unique_ptr<UsageService> usage;
    // The dictionary on the test backend's table, attached to the signed-in user.
    std::unique_ptr<VocabularyService> vocabulary;
    FakeFilePicker picker;
    FakeWorkspace workspace;
    QString admitted = QStringLiteral("a@example.com");
    // The voice-engine page's services, once a test made them (useVoiceEngine); the
    // window offers the page only then.
    std::unique_ptr<VoiceEngineSettings> voiceEngine;
    std::unique_ptr<AppleSpeechModelManager> appleSpeechModel;
    std::unique_ptr<ParakeetModelManager> parakeetModel;
    std::unique_ptr<ParakeetEnginePolicy> parakeetPolicy;
    // What History and Home read, set before open(): without history and learning the
    // History route shows no screen; without playback Home's rows play nothing. A test
    // wanting the real clipboard puts it in through addServices.
    ClipboardHistory* history = nullptr;
    DictionaryLearningAnalyzing* learning = nullptr;
    FakePasteboard pasteboard;
    std::function<QCoro::Task<>(QUuid id)> onTranscribe;
    AudioPlaybackController* playback = nullptr;
    // The settings pages': the indicator without a panel, the login item in a folder of
    // the fixture's own (`autostartDir`/autostart, starting this test program).
    std::unique_ptr<IndicatorController> indicator;
    QTemporaryDir autostartDir;
    std::unique_ptr<XdgAutostartLoginItem> loginItem;
    std::unique_ptr<LaunchAtLoginService> launchAtLogin;
    std::unique_ptr<QtWindowHost> host;
    // What a test adds to the window's services before it opens.
    std::function<void(Services&)> addServices;

    // `withUser` false: tokens are held but no profile is known yet.
    explicit MainWindowFixture(bool signedIn = true, bool onboardingCompleted = true, bool withUser = true)
    {
        theme = std::make_unique<ThemeService>(*defaults, [](ThemeService::Mode) {});
        Tokens::setThemeService(theme.get());
        auth.backend.route("GET", QStringLiteral("/auth/v1/user"),
            ScriptedReply::json(200, QByteArray("{\"id\":\"u-1\",\"email\":\"a@example.com\"}")));
        if (signedIn && withUser)
            auth.saveSession(auth.jwt(3600), QStringLiteral("refresh"), SessionGrant::password,
                AuthUser { QStringLiteral("u-1"), QStringLiteral("a@example.com"), {}, {}, {}, {}, {} });
        else if (signedIn)
            auth.saveSession(auth.jwt(3600), QStringLiteral("refresh"));
        auth.make();
        usage = std::make_unique<UsageService>(auth.backend.url(QStringLiteral("/functions/v1/usage")), *auth.service,
            auth.http, std::chrono::milliseconds(0));
        vocabulary = std::make_unique<VocabularyService>(
            *auth.service, auth.backend.url(vocabularyTable()), auth.http, *defaults, QStringLiteral("anon-key"));
        if (signedIn && withUser)
            vocabulary->attach(QStringLiteral("u-1"));
        defaults->setValue(QStringLiteral("onboarding.completed"), onboardingCompleted);
        pending = std::make_unique<PendingTranscriptions>(pendingDir.path());
        indicator = std::make_unique<IndicatorController>(*defaults, nullptr);
        loginItem = std::make_unique<XdgAutostartLoginItem>(
            autostartDir.filePath(QStringLiteral("autostart")), QCoreApplication::applicationFilePath());
        launchAtLogin = std::make_unique<LaunchAtLoginService>(*loginItem);
        host = std::make_unique<QtWindowHost>([this]() -> std::unique_ptr<QWindow> {
            Services services;
            services.auth = auth.service.get();
            services.theme = theme.get();
            services.defaults = defaults.get();
            services.pending = pending.get();
            services.pipeline = &pipeline;
            services.usage = usage.get();
            services.vocabulary = vocabulary.get();
            services.vocabularyService = vocabulary.get();
            services.filePicker = &picker;
            services.workspace = &workspace;
            services.history = history;
            services.learning = learning;
            services.pasteboard = &pasteboard;
            services.onTranscribe = onTranscribe;
            services.supportEmail = QStringLiteral("help@example.test");
            services.playback = playback;
            services.version = QStringLiteral("0.9.1");
            services.processStart = ContinuousClock::now();
            services.logsAccess = [this](const std::optional<QString>& email) { return email == admitted; };
            services.openMainWindow = [] { QuorvikAppDelegate::openMainWindow(); };
            services.voiceEngine = voiceEngine.get();
            services.appleSpeechModel = appleSpeechModel.get();
            services.parakeetModel = parakeetModel.get();
            services.parakeetPolicy = parakeetPolicy.get();
            services.indicator = indicator.get();
            services.launchAtLogin = launchAtLogin.get();
            services.buildNumber = QStringLiteral("812");
            if (addServices)
                addServices(services);
            return MainWindowFactory::create(std::move(services));
        });
        QuorvikAppDelegate::setHost(host.get());
    }
    ~MainWindowFixture()
    {
        QuorvikAppDelegate::setHost(nullptr);
        host.reset();
        launchAtLogin.reset();
        indicator.reset();
        parakeetPolicy.reset();
        parakeetModel.reset();
        appleSpeechModel.reset();
        voiceEngine.reset();
        Tokens::setThemeService(nullptr);
    }

    // The engine choice over the fixture's defaults, the system model over `inventory`
    // (English for the user; `installPoll` the install's progress poll), the Parakeet
    // model in `modelsFolder` over `backend`, as the container makes them; before the
    // window opens. `inventory` outlives the fixture.
    void useVoiceEngine(SpeechAssetInventory& inventory, const QString& modelsFolder, bool parakeetRuns,
        ParakeetModelBackend backend, Sleep installPoll = {})
    {
        voiceEngine = std::make_unique<VoiceEngineSettings>(*defaults);
        appleSpeechModel = std::make_unique<AppleSpeechModelManager>(inventory,
            AppleSpeechModelManager::Collaborators { [] { return QStringLiteral("en-US"); }, std::move(installPoll) });
        parakeetModel = std::make_unique<ParakeetModelManager>(modelsFolder, parakeetRuns, std::move(backend));
        parakeetPolicy = std::make_unique<ParakeetEnginePolicy>(*voiceEngine, *parakeetModel);
    }

    static QString vocabularyTable() { return QStringLiteral("/rest/v1/vocabulary_terms"); }

    QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(host->mainWindow()); }
    MainWindowRoot* root() const { return MainWindowFactory::root(host->mainWindow()); }
    QQuickWindow* open()
    {
        QuorvikAppDelegate::openMainWindow();
        QQuickWindow* w = window();
        // Shown, and where the window manager placed it: points on the screen are
        // mapped from where Qt believes the window is.
        if (w && QTest::qWaitForWindowExposed(w) && QTest::qWaitFor([&] { return placedAsQtBelieves(w); }))
            return w;
        return nullptr;
    }
    // The window opened and active (given the keyboard); null when it never was.
    QQuickWindow* openActive()
    {
        QQuickWindow* w = open();
        if (!w)
            return nullptr;
        w->requestActivate();
        return QTest::qWaitFor([&] { return w->isActive(); }, 10000) ? w : nullptr;
    }
    // Shows `route` in the open window; true once the item named `screen` holds its
    // model (its "model" property).
    bool showRoute(NavigationModel::Route route, const QString& screen)
    {
        root()->nav()->select(route);
        return QTest::qWaitFor([&] { return screenModel(screen) != nullptr; }, 10000);
    }
    // The window opened, active and showing `route` with its model; null when any of it
    // never happened.
    QQuickWindow* openRoute(NavigationModel::Route route, const QString& screen)
    {
        QQuickWindow* w = openActive();
        return w && showRoute(route, screen) ? w : nullptr;
    }
    // The model of the item named `screen`, null while it shows none.
    template <typename Model = QObject> Model* screenModel(const QString& screen) const
    {
        QQuickItem* i = item(screen);
        return i ? qobject_cast<Model*>(i->property("model").value<QObject*>()) : nullptr;
    }
    QQuickItem* item(const QString& name) const { return window() ? findItem(window()->contentItem(), name) : nullptr; }
    // The item's centre on the screen.
    QPoint centre(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i ? i->mapToGlobal(QPointF(i->width() / 2, i->height() / 2)).toPoint() : QPoint();
    }
    // The item's centre once the user can see it: shown, and laid out by a frame drawn
    // since. A positioner (a Row) places a child that has just become visible only when
    // the window next polishes, so its position before that frame is stale. A null
    // point when the item never showed.
    QPoint shownCentre(const QString& name)
    {
        if (!QTest::qWaitFor([&] { return visibleOnScreen(item(name)); }))
            return {};
        return settledCentre(item(name));
    }
    // A click on the named item as the user sees it, taken in by the window.
    bool click(XTestInput& input, const QString& name)
    {
        const QPoint at = shownCentre(name);
        return !at.isNull() && window() && clickIn(input, window(), at);
    }
};

} // namespace quorvik::test

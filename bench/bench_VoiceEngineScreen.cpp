// The voice-engine page on Qt Quick's software renderer while the system model's
// download reports progress: 10,000 values in 10 s reach the page (the install's poll
// sleeps 1 ms instead of 200), against a budget of 10 % of one core for the process.
// Run inside scripts/testenv (it needs a display).

#include "BenchClock.h"
#include "Views/Screens/VoiceEngine/VoiceEngineScreenModel.h"
#include "Views/Theme/AppFonts.h"
#include "Views/Window/NavigationModel.h"
#include "support/FakeSpeechAssetInventory.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedParakeetBackend.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

using namespace quorvik;
using namespace quorvik::bench;
using namespace quorvik::test;

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    AppFonts::registerBundled();

    FakeSpeechAssetInventory inventory;
    auto installation = std::make_shared<FakeSpeechAssetInstallation>();
    inventory.request = std::shared_ptr<SpeechAssetInstallation>(installation);
    QTemporaryDir models;
    ScriptedParakeetBackend parakeet;
    MainWindowFixture f;
    f.useVoiceEngine(inventory, models.path(), true, parakeet.backend(),
        [](std::chrono::milliseconds) -> QCoro::Task<> { co_await QCoro::sleepFor(std::chrono::milliseconds(1)); });
    QCoro::waitFor(f.appleSpeechModel->refresh());
    QQuickWindow* window = f.open();
    if (!window) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    f.root()->nav()->select(NavigationModel::Route::voiceEngine);
    runFor(1000);
    QQuickItem* page = f.item(QStringLiteral("voiceEngine.screen"));
    auto* model = page ? qobject_cast<VoiceEngineScreenModel*>(page->property("model").value<QObject*>()) : nullptr;
    if (!model) {
        std::fprintf(stderr, "no voice-engine page\n");
        return 1;
    }
    model->activate(VoiceEngine::appleSpeech);
    runFor(500);

    int published = 0;
    QObject::connect(f.appleSpeechModel.get(), &OnDeviceModelStatus::stateChanged, [&published] { ++published; });
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
    int step = 0;
    QTimer progress;
    progress.setTimerType(Qt::PreciseTimer);
    progress.setInterval(1);
    QObject::connect(&progress, &QTimer::timeout, [&] { installation->fraction = double(++step % 10000) / 10000; });

    const double cpuStart = processSeconds();
    QElapsedTimer wall;
    wall.start();
    progress.start();
    runFor(10000);
    progress.stop();
    const double share = (processSeconds() - cpuStart) / (double(wall.elapsed()) / 1000.0);
    std::printf("download progress: %d values published, %d frames in 10 s, %.1f %% of one core\n", published, frames,
        share * 100);
    installation->release();
    runFor(200);
    return share <= 0.10 ? 0 : 2;
}

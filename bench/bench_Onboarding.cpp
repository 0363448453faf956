// The onboarding walkthrough on Qt Quick's software renderer: the processor time of
// the first step's keycap loop over 10 s, against a budget of 20 % of one core; then
// the Ask step, a still picture, which must swap no frame at all once its fade is over.
// Run inside scripts/testenv (it needs a display).

#include "BenchClock.h"
#include "Views/Screens/Onboarding/OnboardingModel.h"
#include "Views/Theme/AppFonts.h"
#include "support/MainWindowFixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

using namespace quorvik;
using namespace quorvik::bench;

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    AppFonts::registerBundled();

    test::MainWindowFixture f(true, false);
    QQuickWindow* window = f.open();
    if (!window) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
    runFor(1000);

    const double cpuStart = processSeconds();
    QElapsedTimer wall;
    wall.start();
    frames = 0;
    runFor(10000);
    const double share = (processSeconds() - cpuStart) / (double(wall.elapsed()) / 1000.0);
    std::printf("step 1 (keycap loop): %.1f %% of one core, %d frames in 10 s\n", share * 100, frames);

    QQuickItem* overlay = f.item(QStringLiteral("onboarding.overlay"));
    auto* model = overlay ? overlay->property("model").value<OnboardingModel*>() : nullptr;
    if (!model) {
        std::fprintf(stderr, "no walkthrough\n");
        return 1;
    }
    for (int i = 0; i < 4; ++i)
        model->goForward();
    runFor(1000);
    frames = 0;
    runFor(3000);
    std::printf("step 5 (Ask, still): %d frames in 3 s\n", frames);
    return share <= 0.20 && frames == 0 ? 0 : 2;
}

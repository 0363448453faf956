// The indicator's views on Qt Quick's software renderer: the processor time of the
// recording pill (each waveform look) fed 30 levels a second for 10 s, against a 10 %
// budget of one core, and the frames it draws, at most 1.1 for each level update (a
// frame when a level arrives, not at the display's rate); then the idle pill, which
// must draw no frame at all. Run inside scripts/testenv (it needs a display).

#include "Indicator/IndicatorController.h"
#include "Views/Indicator/IndicatorImageProvider.h"
#include "Views/Theme/AppFonts.h"

#include "BenchClock.h"
#include "support/FakeIndicatorPanel.h"
#include "support/ManualContinuousTimer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

using namespace quorvik;
using namespace quorvik::bench;

namespace {

// A recorder whose level the benchmark sets.
class Levels : public QObject {
    Q_OBJECT
public:
    float level = 0;
    float currentLevel() const { return level; }
    void set(float value)
    {
        level = value;
        emit currentLevelChanged(value);
    }
signals:
    void currentLevelChanged(float level);
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    AppFonts::registerBundled();
    auto defaults = UserDefaults::makeTemporary();
    IndicatorController controller(
        *defaults, std::make_unique<test::FakeIndicatorPanel>(), // no result card here, so nothing waits on the sleep
        [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; },
        [](IndicatorController::Timer) { return std::make_unique<test::ManualContinuousTimer>(); });
    Levels levels;
    controller.bindDictationRecorder(&levels);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    IndicatorImageProvider::install(engine);
    QQmlComponent component(&engine);
    component.setData("import Quorvik\nIndicatorView {}\n", QUrl(QStringLiteral("qrc:/bench.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        { { QStringLiteral("controller"), QVariant::fromValue<QObject*>(&controller) } })));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.setColor(Qt::transparent);
    root->setParentItem(window.contentItem());
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });

    const auto show = [&](const IndicatorState& state) {
        controller.show(state);
        const QSize size = controller.panelSize(controller.state(), false);
        window.resize(size);
        root->setSize(size);
    };
    show(IndicatorState::idle());
    window.show();
    runFor(1000);

    bool withinBudget = true;
    for (const auto style : { WaveformStyle::bars, WaveformStyle::wave, WaveformStyle::spectrum }) {
        controller.setWaveformStyle(style);
        show(IndicatorState::simple(IndicatorState::Kind::recording));
        runFor(500);
        QTimer feed;
        int tick = 0;
        int updates = 0;
        QObject::connect(&feed, &QTimer::timeout, [&] {
            levels.set(float(0.5 + 0.5 * std::sin(tick++ * 0.4)));
            ++updates;
        });
        feed.start(33);
        const double cpuStart = processSeconds();
        QElapsedTimer wall;
        wall.start();
        frames = 0;
        runFor(10000);
        feed.stop();
        const double share = (processSeconds() - cpuStart) / (double(wall.elapsed()) / 1000.0);
        const double perLevel = double(frames) / std::max(updates, 1);
        withinBudget = withinBudget && share <= 0.10 && perLevel <= 1.1;
        std::printf("recording (%s): %.1f %% of one core, %d frames for %d level updates in 10 s (%.2f a level)\n",
            qPrintable(rawValue(style)), share * 100, frames, updates, perLevel);
    }

    show(IndicatorState::idle());
    runFor(1000);
    frames = 0;
    runFor(3000);
    std::printf("idle: %d frames in 3 s\n", frames);
    return withinBudget && frames == 0 ? 0 : 2;
}

#include "bench_IndicatorViews.moc"

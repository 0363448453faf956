// The microphone test open on the main window with Qt Quick's software renderer: the
// process's processor time over 10 s while the level monitor meters the session's
// default source and the bars move 30 times a second, against a budget of 10 % of one
// core. Run inside scripts/testenv (it needs a display and the audio server).

#include "Audio/Meters/MicLevelMonitor.h"
#include "BenchClock.h"
#include "Linux/Audio/PulseAudioInput.h"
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

    PulseAudioInput input;
    test::MainWindowFixture f;
    MicLevelMonitor monitor(input, *f.defaults);
    f.addServices = [&](MainWindowRoot::Services& s) { s.micLevel = &monitor; };
    QQuickWindow* window = f.open();
    if (!window) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    f.root()->presentModal(ModalKind::testMic());
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    runFor(1000);
    if (monitor.state() != MicState::running) {
        std::fprintf(stderr, "the monitor is not running\n");
        return 1;
    }

    const double cpuStart = processSeconds();
    QElapsedTimer wall;
    wall.start();
    frames = 0;
    runFor(10000);
    const double share = (processSeconds() - cpuStart) / (double(wall.elapsed()) / 1000.0);
    std::printf("microphone test open: %.1f %% of one core, %d frames in 10 s\n", share * 100, frames);
    return share <= 0.10 ? 0 : 2;
}

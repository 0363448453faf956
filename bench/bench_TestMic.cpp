// The microphone test open on the main window with Qt Quick's software renderer: the
// process's processor time over 10 s while the level monitor meters the session's
// default source and the bars move 30 times a second, against a budget of 10 % of one
// core. A silent source would leave the bars still, so the default source becomes one
// fed from the default sink's monitor while another process plays a voice-like signal
// (a tone rising and falling three times a second) into that sink. Run inside
// scripts/testenv (it needs a display and the audio server).

#include "Audio/Meters/MicLevelMonitor.h"
#include "BenchClock.h"
#include "Linux/Audio/PulseAudioInput.h"
#include "Views/Theme/AppFonts.h"
#include "support/AudioFiles.h"
#include "support/MainWindowFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

using namespace quorvik;
using namespace quorvik::bench;

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    AppFonts::registerBundled();

    QTemporaryDir dir;
    const QString speech = dir.filePath(QStringLiteral("speech.wav"));
    {
        constexpr int rate = 48000;
        std::vector<float> samples = test::sine(220, rate, rate * 20, 0.6f);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] *= float(std::abs(std::sin(M_PI * 3.0 * double(i) / rate)));
        QFile file(speech);
        if (!file.open(QIODevice::WriteOnly) || file.write(test::wavFile(samples, rate, 1, test::WavSamples::s16)) < 0)
            return 1;
    }
    const auto pactl = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("pactl"), arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    // A sink's monitor is no microphone to the program; a source remapped from it is.
    const QString sink = pactl({ QStringLiteral("get-default-sink") });
    pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
        QStringLiteral("source_name=bench_voice"), QStringLiteral("master=") + sink + QStringLiteral(".monitor") });
    pactl({ QStringLiteral("set-default-source"), QStringLiteral("bench_voice") });
    QProcess player;
    player.start(QStringLiteral("paplay"), { QStringLiteral("--device=") + sink, speech });
    if (sink.isEmpty() || !player.waitForStarted(5000)) {
        std::fprintf(stderr, "no sink to play into\n");
        return 1;
    }

    PulseAudioInput input;
    test::MainWindowFixture f;
    MicLevelMonitor monitor(input, *f.defaults);
    f.addServices = [&](Services& s) { s.micLevel = &monitor; };
    QQuickWindow* window = f.open();
    if (!window) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    f.root()->presentModal(ModalKind::testMic());
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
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
    player.kill();
    player.waitForFinished(5000);
    return share <= 0.10 ? 0 : 2;
}

/*
 * Runs the level meter, the level monitor and the Bluetooth microphone offer on pipe sources
 * loaded into the real audio server. Tests that measure a level save the source's name as the
 * chosen microphone, feed a sine of known amplitude into its FIFO and poll until the reading
 * matches the value worked out by hand. The Bluetooth test feeds nothing: it loads and unloads a
 * tagged source and follows the prompt.
 */
#include "Audio/Meters/BluetoothMicrophoneMonitor.h"
#include "Audio/Meters/MicLevelMeter.h"
#include "Audio/Meters/MicLevelMonitor.h"
#include "Config/UserDefaults.h"
#include "Linux/Audio/PulseAudioInput.h"

#include "support/PipeSource.h"
#include "support/TestEntry.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <numbers>
#include <thread>
#include <unistd.h>

namespace MicMetersTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

bool qtSees(const QString& name)
{
    // Qt keeps its own device list, which can lag behind the server, so tests poll this after
    // loading a source.
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        if (QString::fromUtf8(d.id()) == name)
            return true;
    return false;
}

} // namespace

// The meters and the Bluetooth offer against the real audio server, on pipe sources.
class tst_MicMeters : public QObject {
    Q_OBJECT

    PipeSources sources;
    std::unique_ptr<PulseAudioInput> input;
    std::unique_ptr<UserDefaults> defaults;

    QString loadPipeSource(
        const QString& name, const QString& format, int rate, int channels, const QString& extra = {})
    {
        return sources.load(name, format, rate, channels, extra);
    }

private slots:
    void init()
    {
        input = std::make_unique<PulseAudioInput>();
        QVERIFY(input->isConnected());
        defaults = UserDefaults::makeTemporary();
    }
    void cleanup()
    {
        // The input goes first, so it does not see the sources vanish as unplugged devices.
        input.reset();
        sources.unloadAll();
    }

    // The meter sees the conditioned capture: a sine of peak 0.3 is raised to 0.9,
    // an RMS of -3.9 dBFS, level 0.92 on the 50 dB window.
    void meterReadsTheCapture()
    {
        const QString fifo = loadPipeSource("quorvik_meter", "float32le", 16000, 1);
        QTRY_VERIFY(qtSees("quorvik_meter"));
        defaults->setValue("mic.deviceID", "quorvik_meter");
        PipeSourceFeeder feeder(fifo, 16000, 1, true, 0.3);
        MeteringLaunch launch;
        MicLevelMeter::Collaborators c;
        c.launch = &launch;
        MicLevelMeter meter(*input, *defaults, std::move(c));
        QCoro::waitFor(meter.start());
        QCOMPARE(meter.state(), MeterState::metering);
        // The tolerance of 0.03 is 1.5 dB on the 50 dB window. Without the gain, peak 0.3 would be
        // about -13.5 dBFS and read 0.73, well outside it.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(meter.level() - 0.921f) < 0.03f, 10000);
        meter.stop();
    }

    // A 44.1 kHz stereo 16-bit source opens in that format; the level is the first
    // channel's: RMS 0.1 reads two thirds.
    void monitorOpensTheDeviceFormat()
    {
        const QString fifo = loadPipeSource("quorvik_stereo", "s16le", 44100, 2);
        QTRY_VERIFY(qtSees("quorvik_stereo"));
        defaults->setValue("mic.deviceID", "quorvik_stereo");
        // A sine's RMS is its peak divided by the square root of 2, so this peak gives RMS 0.1, or
        // -20 dBFS. The 0.667 expected below is 40 of 60 dB, a wider window than the meter's 50
        // dB.
        PipeSourceFeeder feeder(fifo, 44100, 2, false, 0.1 * std::numbers::sqrt2);

        const auto device = input->device("quorvik_stereo");
        QVERIFY(device);
        // Guards seen, which the buffer callback writes while the test thread polls it.
        std::mutex mutex;
        std::optional<AudioStreamDescription> seen;
        SerialQueue queue(QStringLiteral("test-open"));
        std::unique_ptr<AudioCaptureStream> stream;
        // The stream is opened, started and later destroyed on this one queue.
        queue.sync([&] {
            auto opened = input->openUnconverted(*device, [&](const CapturedAudioBuffer& b) {
                std::lock_guard lock(mutex);
                // A buffer without a format leaves the last one seen in place.
                if (b.format)
                    seen = b.format;
            });
            QVERIFY(opened);
            stream = std::move(*opened);
            stream->start();
        });
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::lock_guard lock(mutex);
                return seen.has_value();
            }(),
            10000);
        // With the stream gone no callback can write seen, so the checks below read it without the
        // lock.
        queue.sync([&] { stream.reset(); });
        QCOMPARE(seen->sampleRate, 44100.0);
        QCOMPARE(seen->channelsPerFrame, 2u);
        QCOMPARE(seen->bitsPerChannel, 16u);
        QCOMPARE(seen->formatFlags, AudioStreamDescription::signedIntegerFlag);

        MicLevelMonitor monitor(*input, *defaults);
        QCoro::waitFor(monitor.start());
        QCOMPARE(monitor.state(), MicState::running);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(monitor.level() - 0.667f) < 0.02f, 10000);
        monitor.stop();
        // Stopping drops the level to zero at once, without a wait.
        QCOMPARE(monitor.level(), 0.0f);
    }

    void bluetoothSourceIsOffered()
    {
        BluetoothMicrophoneMonitor monitor(*input, *defaults);
        // Started before the source is loaded, so the source counts as a new arrival.
        monitor.start();
        loadPipeSource("quorvik_buds", "s16le", 16000, 1, "device.bus=bluetooth");
        QTRY_VERIFY_WITH_TIMEOUT(monitor.prompt().has_value(), 10000);
        QCOMPARE(monitor.prompt()->newUniqueID, QStringLiteral("quorvik_buds"));
        sources.unloadLast();
        // An offer left unanswered is withdrawn when its device goes.
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.prompt().has_value(), 10000);

        // The same name is offered again, so a withdrawn offer does not count as a refusal.
        loadPipeSource("quorvik_buds", "s16le", 16000, 1, "device.bus=bluetooth");
        QTRY_VERIFY_WITH_TIMEOUT(monitor.prompt().has_value(), 10000);
        // Choosing saves the device and clears the prompt before it returns, hence no polling
        // below.
        monitor.choose(BluetoothMicrophoneChoice::switchToNew);
        QCOMPARE(defaults->stringValue("mic.deviceID"), std::optional<QString>("quorvik_buds"));
        QVERIFY(!monitor.prompt());
    }
};

QUORVIK_TEST_MAIN(tst_MicMeters)

} // namespace MicMetersTests

#include "tst_MicMeters.moc"

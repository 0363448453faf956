/*
 * Captures from pipe sources on a real PulseAudio server and compares what MicCaptureSession
 * delivers with what was fed in, then checks device listing, transport detection, fallback and
 * failures. Sources are loaded and unloaded with pactl, and the module indices it prints are kept
 * so that cleanup can remove them. Capture callbacks fill a Collected under its mutex while the
 * test thread polls it. Each test gets a fresh input and temporary defaults, and a capture test
 * saves its source's name there before it starts a session.
 */
#include "Audio/MicCaptureSession.h"
#include "Config/UserDefaults.h"
#include "Linux/Audio/PulseAudioInput.h"
#include "support/LogCapture.h"
#include "support/RunProgram.h"
#include "support/TestEntry.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <mutex>

namespace PulseAudioInputTests {

using namespace quorvik;
using quorvik::test::runProgram;
using namespace std::chrono_literals;
using quorvik::test::LogCapture;

namespace {
// The 32-bit float samples of a WAV file's data chunk.
std::vector<float> readFloatWav(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    // The first chunk follows the 12 bytes of "RIFF", file size and "WAVE".
    qsizetype at = 12;
    // A chunk header takes 8 bytes, a four-letter name and a size, so a shorter rest ends the
    // search.
    while (at + 8 <= all.size()) {
        quint32 size;
        std::memcpy(&size, all.constData() + at + 4, 4);
        if (all.mid(at, 4) == "data") {
            // Four bytes a sample: a data chunk of 96000 bytes gives 24000 samples.
            std::vector<float> out(size / 4);
            std::memcpy(out.data(), all.constData() + at + 8, out.size() * 4);
            return out;
        }
        // Chunks are padded to an even length that the size leaves out: a 5-byte chunk advances by
        // 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    // An unreadable file and one without a data chunk both give an empty list, which the caller's
    // size check catches.
    return {};
}

// What a capture delivered. The callbacks write it while the test thread polls, so reads during a
// capture go through the locking getters.
struct Collected {
    std::mutex mutex;
    std::vector<float> samples;
    QList<MicCaptureError> failures;
    // Turns false at the first buffer that is not 16 kHz mono and stays false.
    bool allCanonical = true;

    size_t count()
    {
        std::lock_guard lock(mutex);
        return samples.size();
    }
    QList<MicCaptureError> failureList()
    {
        std::lock_guard lock(mutex);
        return failures;
    }
};
} // namespace

class tst_PulseAudioInput : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Indices of the loaded modules, in load order, so the last one belongs to the newest source.
    QStringList modules;
    std::unique_ptr<PulseAudioInput> input;
    std::unique_ptr<UserDefaults> defaults;

    // A source fed through a FIFO; returns the FIFO's path.
    QString loadPipeSource(
        const QString& name, const QString& format, int rate, int channels, const QString& properties = {})
    {
        const QString fifo = dir.filePath(name + ".fifo");
        QStringList args { "load-module", "module-pipe-source", "source_name=" + name, "file=" + fifo,
            "format=" + format, "rate=" + QString::number(rate), "channels=" + QString::number(channels) };
        // The inner quotes keep several properties together as one module argument, as in
        // "device.description=quorvik_tagged device.bus=usb".
        args << "source_properties=\"device.description=" + name + (properties.isEmpty() ? "" : " " + properties)
                + "\"";
        // pactl prints the new module's index, which is what unload-module takes.
        modules << runProgram("pactl", args);
        return fifo;
    }
    static bool qtSees(const QString& name)
    {
        // Sessions can only be pointed at a source reliably once Qt lists it too, so captureFrom
        // polls this.
        for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
            if (QString::fromUtf8(d.id()) == name)
                return true;
        }
        return false;
    }
    std::unique_ptr<MicCaptureSession> makeSession()
    {
        // The name given here is the prefix in square brackets that the log checks expect.
        return std::make_unique<MicCaptureSession>("platform-test", *input, *defaults);
    }
    static QCoro::Task<tl::expected<void, MicCaptureError>> startInto(MicCaptureSession& s, Collected& c)
    {
        // Both callbacks hold a reference to the Collected, which therefore has to outlive the
        // capture.
        return s.start(
            [&c](const MicCaptureError& e) {
                std::lock_guard lock(c.mutex);
                c.failures.append(e);
            },
            [&c](AudioPCMBuffer b) {
                std::lock_guard lock(c.mutex);
                c.allCanonical = c.allCanonical && b.sampleRate == 16000.0 && b.channelCount() == 1;
                c.samples.insert(c.samples.end(), b.channels[0].begin(), b.channels[0].end());
            });
    }

    // A running capture on the named source, with the saved choice pointing at it.
    std::unique_ptr<MicCaptureSession> captureFrom(const QString& name, Collected& collected)
    {
        // The QtTest macros leave with a bare return, which this function's return type forbids,
        // so each sits in a lambda of its own. A failure leaves only that lambda, and callers must
        // check currentTestFailed afterwards.
        [&] { QTRY_VERIFY(qtSees(name)); }();
        defaults->setValue("mic.deviceID", name);
        // Set up before the start so that the line awaited below cannot be missed.
        LogCapture logs("audio-device");
        auto session = makeSession();
        [&] { QVERIFY(QCoro::waitFor(startInto(*session, collected)).has_value()); }();
        // Waiting for this line keeps a test from feeding or disturbing the source before the
        // capture runs.
        [&] { QTRY_COMPARE(logs.matching("capture started on '" + name + "'").size(), 1); }();
        return session;
    }

private slots:
    void initTestCase()
    {
        // Without a server pactl prints nothing to standard output, and the whole class is skipped
        // rather than failed.
        if (runProgram("pactl", { "info" }).isEmpty())
            QSKIP("no PulseAudio server in this environment");
    }
    void init()
    {
        input = std::make_unique<PulseAudioInput>();
        QVERIFY(input->isConnected());
        defaults = UserDefaults::makeTemporary();
    }
    void cleanup()
    {
        // The input goes before its sources, so unloading them is not reported to it as devices
        // being lost.
        input.reset();
        for (const QString& m : std::as_const(modules))
            runProgram("pactl", { "unload-module", m });
        modules.clear();
    }

    void capturesAWavAs16kMonoFloat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<PulseAudioInput::Conversion>("conversion");
        // The largest RMS error allowed. It is ten times higher for the rows that pass through 16
        // bits and a resampler.
        QTest::addColumn<double>("tolerance");
        QTest::newRow("device already 16 kHz float")
            << "float32le" << 16000 << 1 << PulseAudioInput::Conversion::server << 0.001;
        QTest::newRow("server converts 44.1 kHz stereo")
            << "s16le" << 44100 << 2 << PulseAudioInput::Conversion::server << 0.01;
        // Same source as the row above, so the two differ only in who converts.
        QTest::newRow("converted in-process")
            << "s16le" << 44100 << 2 << PulseAudioInput::Conversion::inProcess << 0.01;
    }
    void capturesAWavAs16kMonoFloat()
    {
        QFETCH(QString, format);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(PulseAudioInput::Conversion, conversion);
        QFETCH(double, tolerance);
        // Replaces the input from init before a session is built on it.
        input = std::make_unique<PulseAudioInput>(conversion);

        // A 440 Hz tone at 0.9 between two quarter seconds of silence.
        const QString wav = dir.filePath("tone.wav");
        runProgram("sox",
            { "-n", "-r", "16000", "-c", "1", "-e", "floating-point", "-b", "32", wav, "synth", "1", "sine", "440",
                "vol", "0.9", "pad", "0.25", "0.25" });
        const std::vector<float> expected = readFloatWav(wav);
        // A quarter second of silence, one second of tone and another quarter make 1.5 s, or 24000
        // samples at 16 kHz.
        QCOMPARE(expected.size(), size_t(24000));
        const QString raw = dir.filePath("feed.raw");
        const QString encoding = format.startsWith("float") ? "floating-point" : "signed-integer";
        const QString bits = format.startsWith("float") ? "32" : "16";
        // The feed is made from the same WAV, so the capture can be compared with it after the
        // trip through the source's format.
        runProgram("sox",
            { wav, "-t", "raw", "-e", encoding, "-b", bits, "-r", QString::number(rate), "-c",
                QString::number(channels), raw });

        const QString fifo = loadPipeSource("quorvik_pipe", format, rate, channels);
        Collected collected;
        auto session = captureFrom("quorvik_pipe", collected);
        // captureFrom returns a session even when one of its checks failed.
        QVERIFY(!QTest::currentTestFailed());

        QFile feed(raw);
        QVERIFY(feed.open(QIODevice::ReadOnly));
        const QByteArray bytes = feed.readAll();
        QFile pipe(fifo);
        // Unbuffered, so each chunk reaches the pipe when written and the pacing below holds.
        QVERIFY(pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // 44.1 kHz stereo at 16 bits gives 44100 * 2 * 2 / 20 = 8820 bytes, 16 kHz mono float
        // 3200.
        const qsizetype chunk = qsizetype(rate) * channels * (bits.toInt() / 8) / 20; // 50 ms
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            pipe.write(bytes.mid(at, chunk));
            QTest::qWait(40); // a little faster than real time, as a device would deliver it
        }
        // The 4000 samples of slack are a quarter second, as long as the closing silence.
        QTRY_VERIFY_WITH_TIMEOUT(collected.count() >= expected.size() - 4000, 5000);
        QCOMPARE(QCoro::waitFor(session->stopAfterTail(MicCaptureSession::standardTail)), std::nullopt);
        QVERIFY(collected.failureList().isEmpty());
        QVERIFY(collected.allCanonical);

        // Line both up on the tone's onset, then compare half a second of it.
        const auto onset = [](const std::vector<float>& s) {
            // 0.2 lies well above silence and below the tone's peak of 0.9. A capture without any
            // tone gives its own size, which the length check below rejects.
            return std::find_if(s.begin(), s.end(), [](float v) { return std::fabs(v) > 0.2f; }) - s.begin();
        };
        const std::vector<float> got = collected.samples;
        const qsizetype e0 = onset(expected), g0 = onset(got);
        QVERIFY(g0 + 8000 + 50 < qsizetype(got.size()));
        // One period of 440 Hz is about 36 samples at 16 kHz, so the 41 shifts tried span a whole
        // period and one of them brings the phases together.
        double bestError = 1e9;
        for (qsizetype lag = -20; lag <= 20; ++lag) { // resamplers shift the onset by a few samples
            double sq = 0;
            for (qsizetype i = 0; i < 8000; ++i) {
                // Comparing starts 200 samples, or 12.5 ms, after the onset, leaving out the edge
                // where resamplers differ most.
                const double d = got[size_t(g0 + lag + 200 + i)] - expected[size_t(e0 + 200 + i)];
                sq += d * d;
            }
            // The RMS of the difference over half a second; the best shift counts.
            bestError = std::min(bestError, std::sqrt(sq / 8000));
        }
        QVERIFY2(bestError < tolerance, qPrintable(QString::number(bestError)));
    }

    void missingSavedDeviceFallsBackToTheDefault()
    {
        defaults->setValue("mic.deviceID", "no_such_source");
        LogCapture logs("audio-device");
        auto session = makeSession();
        Collected collected;
        QVERIFY(QCoro::waitFor(startInto(*session, collected)).has_value());
        // The session reports the device it really opened, by its description and not by its
        // source name.
        QCOMPARE(session->activeDeviceName(), QString("Null Input"));
        QCOMPARE(logs.matching("saved mic"),
            QStringList { "[platform-test] saved mic 'no_such_source' not present — falling back to system default: "
                          "Null Input" });
        QCOMPARE(logs.matching("Available input devices: ").size(), 1);
        QVERIFY(logs.matching("Available input devices: ").front().contains("Null Input"));
        // Falling back leaves the saved choice alone, so it still names the missing device.
        QCOMPARE(defaults->stringValue("mic.deviceID"), QString("no_such_source"));
        session->stop();
    }

    void transportFromTheServersProperties_data()
    {
        QTest::addColumn<QString>("properties");
        QTest::addColumn<AudioTransport>("transport");
        QTest::newRow("PulseAudio Bluetooth") << "device.bus=bluetooth" << AudioTransport::bluetooth;
        QTest::newRow("PipeWire Bluetooth") << "device.api=bluez5" << AudioTransport::bluetooth;
        // Carries the same device.api as the row above, so the profile has to decide between the
        // two kinds.
        QTest::newRow("Bluetooth LE") << "device.api=bluez5 api.bluez5.profile=bap-duplex"
                                      << AudioTransport::bluetoothLE;
        QTest::newRow("USB") << "device.bus=usb" << AudioTransport::usb;
        QTest::newRow("built-in") << "device.bus=pci device.form_factor=internal" << AudioTransport::builtIn;
        // With no property to go by, the transport is still known as other rather than left empty.
        QTest::newRow("virtual") << "" << AudioTransport::other;
    }
    void transportFromTheServersProperties()
    {
        QFETCH(QString, properties);
        QFETCH(AudioTransport, transport);
        loadPipeSource("quorvik_tagged", "s16le", 16000, 1, properties);
        // Asked straight after pactl returns, without polling: the input has to know the source
        // already.
        const auto device = input->device("quorvik_tagged");
        QVERIFY(device);
        QCOMPARE(device->transport, std::optional(transport));
        QCOMPARE(device->nominalSampleRate, 16000.0);
        QCOMPARE(device->inputChannels, 1);
        QVERIFY(device->isMicrophone);
        AudioInputDevice devices(*input, *defaults);
        // Both Bluetooth kinds have to count as Bluetooth here, and no other transport.
        QCOMPARE(devices.isBluetooth(*device),
            transport == AudioTransport::bluetooth || transport == AudioTransport::bluetoothLE);
    }

    void monitorsAreNotMicrophones()
    {
        // A monitor can still be looked up by name; it is only left out of the list.
        const auto monitor = input->device("quorvik_test_sink.monitor");
        QVERIFY(monitor);
        QVERIFY(!monitor->isMicrophone);
        const auto all = input->devices();
        QVERIFY(std::none_of(all.begin(), all.end(), [](const auto& d) { return d.uniqueID.endsWith(".monitor"); }));
        QVERIFY(std::any_of(all.begin(), all.end(), [](const auto& d) { return d.uniqueID == "quorvik_test_source"; }));
        QCOMPARE(input->defaultDevice()->uniqueID, QString("quorvik_test_source"));
    }

    void troubleWhileCapturing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<MicCaptureError>("failure");
        QTest::newRow("device unplugged") << "unplug" << MicCaptureError::deviceDisconnected("quorvik_pipe");
        QTest::newRow("source suspended") << "suspend" << MicCaptureError::interrupted();
    }
    void troubleWhileCapturing()
    {
        QFETCH(QString, action);
        QFETCH(MicCaptureError, failure);
        // Connected before the source is loaded, or its arrival could be missed.
        QSignalSpy connected(input.get(), &AudioInput::deviceConnected);
        loadPipeSource("quorvik_pipe", "float32le", 16000, 1);
        QTRY_VERIFY(std::any_of(connected.begin(), connected.end(), [](const QList<QVariant>& args) {
            return args.at(0).value<AudioInputDeviceInfo>().uniqueID == "quorvik_pipe";
        }));
        LogCapture logs("audio-device");
        Collected collected;
        auto session = captureFrom("quorvik_pipe", collected);
        QVERIFY(!QTest::currentTestFailed());
        // takeLast also removes the index, so cleanup does not unload the module a second time.
        if (action == "unplug")
            runProgram("pactl", { "unload-module", modules.takeLast() });
        else
            runProgram("pactl", { "suspend-source", "quorvik_pipe", "1" });
        // Compares the whole list, so a failure reported twice fails as well.
        QTRY_COMPARE(collected.failureList(), QList { failure });
        // stop hands back the same failure that the callback received.
        QCOMPARE(session->stop(), failure);
        QCOMPARE(logs.lines(LogSeverity::error), QStringList { "[platform-test] " + failure.description() });
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PulseAudioInput)

} // namespace PulseAudioInputTests

#include "tst_PulseAudioInput.moc"

/*
 * Checks a microphone monitor in two parts: the pure conversion from a raw capture buffer to a
 * level between 0 and 1, and the life of a monitor run on a fake input. Buffers of known RMS are
 * built byte by byte in several sample layouts, so expected levels can be worked out by hand. The
 * run tests cover throttling, failures at the start and during a run, and stops, restarts or
 * destruction while a start or an error is still pending. init() restores the shared input before
 * each test function and data row.
 */
#include "Audio/Meters/MicLevelMonitor.h"
#include "Config/UserDefaults.h"
#include "support/FakeAudioInput.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstring>
#include <numbers>

namespace MicLevelMonitorTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

// The s24 layout has no real encoding below; it serves as a format for which no level is expected.
enum class Layout { u8, s16, s32, f32, s24 };

// Interleaved frames of `channels` channels; the first channel carries `first`, the
// others a loud tone that must not count.
CapturedAudioBuffer buffer(const std::vector<double>& first, Layout layout, int channels = 1, qsizetype extraBytes = 0)
{
    // Bytes for one sample of one channel; s32 and f32 share the final 4.
    const int bytes = layout == Layout::u8 ? 1 : layout == Layout::s16 ? 2 : layout == Layout::s24 ? 3 : 4;
    QByteArray data;
    for (size_t i = 0; i < first.size(); ++i) {
        for (int c = 0; c < channels; ++c) {
            // Counting the second channel would be obvious. With a first channel of RMS 0.1, both
            // together have an RMS of about 0.70, or -3 dB, which gives a level near 0.95 instead
            // of 0.67.
            const double v = c == 0 ? first[i] : (i % 2 ? 0.99 : -0.99);
            switch (layout) {
            case Layout::u8:
                // Unsigned 8-bit audio has its silence at 128: 0.0 becomes 128, -1.0 becomes 0,
                // and 1.0 would become 256 and is clamped to 255.
                data.append(char(quint8(std::clamp(std::lround(v * 128.0 + 128.0), 0L, 255L))));
                break;
            case Layout::s16: {
                // 1.0 scales to 32768, one more than the type holds. Without the clamp the cast
                // would wrap it to -32768.
                const qint16 x = qint16(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
                data.append(reinterpret_cast<const char*>(&x), 2);
                break;
            }
            case Layout::s24:
                // The sample value is ignored: the row that uses this layout expects no level, so
                // only the size of the data has to be right.
                data.append(QByteArray(3, '\x40'));
                break;
            case Layout::s32: {
                // Uses llround and 64-bit limits because 2147483648 does not fit a long where that
                // type has 32 bits. A value of 1.0 is clamped to 2147483647.
                const qint32 x = qint32(std::clamp(std::llround(v * 2147483648.0), -2147483648LL, 2147483647LL));
                data.append(reinterpret_cast<const char*>(&x), 4);
                break;
            }
            case Layout::f32: {
                const float x = float(v);
                data.append(reinterpret_cast<const char*>(&x), 4);
                break;
            }
            }
        }
    }
    // The extra bytes are not counted in the format, so they can leave the data ending in the
    // middle of a frame.
    data.append(QByteArray(extraBytes, '\x7f'));
    AudioStreamDescription d;
    d.sampleRate = 48000;
    d.channelsPerFrame = quint32(channels);
    d.bitsPerChannel = quint32(bytes * 8);
    d.bytesPerFrame = quint32(bytes * channels);
    // Unsigned 8-bit samples are marked by the absence of both the float and the signed flag.
    d.formatFlags = layout == Layout::f32 ? AudioStreamDescription::floatFlag
        : layout == Layout::u8            ? 0
                                          : AudioStreamDescription::signedIntegerFlag;
    CapturedAudioBuffer b;
    b.format = d;
    b.data = data;
    return b;
}

// A sine's peak is its RMS times the square root of 2, so 0.1 gives a peak of about 0.141. At 1000
// Hz and 48000 frames a second one period takes 48 frames; 4800 or 480 frames are whole periods,
// so no cut period shifts the RMS.
std::vector<double> sineOfRMS(double rms, int frames = 4800)
{
    std::vector<double> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[size_t(i)] = rms * std::numbers::sqrt2 * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0);
    return s;
}

} // namespace

class tst_MicLevelMonitor : public QObject {
    Q_OBJECT

    FakeAudioInput input;
    std::unique_ptr<UserDefaults> defaults;

private slots:
    void init()
    {
        defaults = UserDefaults::makeTemporary();
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        input.setDefaultID("mic");
        input.setAuthorization(MicrophoneAuthorization::authorized);
        // startFailures() sets a failure on the shared input, which would otherwise carry over
        // when a check ends that test early.
        input.setOpenFailure({});
    }

    void level_data()
    {
        QTest::addColumn<CapturedAudioBuffer>("buffer");
        QTest::addColumn<std::optional<float>>("expected");
        // The scale spans 60 dB: an RMS of 0.1 is -20 dB, and (-20 + 60) / 60 = 40 / 60.
        const std::optional<float> twoThirds = 40.0f / 60.0f;
        for (const auto& [name, layout] : { std::pair { "u8", Layout::u8 }, std::pair { "s16", Layout::s16 },
                 std::pair { "s32", Layout::s32 }, std::pair { "float", Layout::f32 } }) {
            QTest::addRow("%s, rms 0.1", name) << buffer(sineOfRMS(0.1), layout) << twoThirds;
            QTest::addRow("%s, stereo", name) << buffer(sineOfRMS(0.1), layout, 2) << twoThirds;
            // Three bytes are less than a stereo frame of s16, s32 or float. For u8 they are one
            // whole frame and one odd byte, but a single near-silent frame among 4800 stays far
            // within the tolerance.
            QTest::addRow("%s, a partial frame at the end", name) << buffer(sineOfRMS(0.1), layout, 2, 3) << twoThirds;
        }
        QTest::newRow("-60 dB") << buffer(sineOfRMS(0.001), Layout::f32) << std::optional<float>(0);
        // The logarithm of a zero RMS is minus infinity, yet silence is a real measurement: the
        // result is 0 and not an absent value.
        QTest::newRow("silence") << buffer(std::vector<double>(480, 0.0), Layout::s16) << std::optional<float>(0);
        // The positive half uses 32767 / 32768, the largest 16-bit sample, so neither half is
        // clamped. The RMS falls just short of 1, which is why level() tests this row against a
        // lower bound.
        std::vector<double> square(480);
        for (size_t i = 0; i < square.size(); ++i)
            square[i] = i % 2 ? -1.0 : 32767.0 / 32768.0;
        QTest::newRow("full-scale 16-bit square") << buffer(square, Layout::s16) << std::optional<float>(1);
        // With nothing to measure there is no value at all, unlike the silence row.
        QTest::newRow("empty") << buffer({}, Layout::s16) << std::optional<float>();
        QTest::newRow("less than a frame") << buffer({}, Layout::s32, 1, 3) << std::optional<float>();
        QTest::newRow("24-bit") << buffer(sineOfRMS(0.1), Layout::s24) << std::optional<float>();
        // Only the flag is changed and the bytes stay interleaved, so the flag alone must lead to
        // no level.
        CapturedAudioBuffer planar = buffer(sineOfRMS(0.1), Layout::f32, 2);
        planar.format->formatFlags |= AudioStreamDescription::nonInterleavedFlag;
        QTest::newRow("planar stereo") << planar << std::optional<float>();
        CapturedAudioBuffer noFormat = buffer(sineOfRMS(0.1), Layout::f32);
        noFormat.format.reset();
        QTest::newRow("no format") << noFormat << std::optional<float>();
    }
    void level()
    {
        QFETCH(CapturedAudioBuffer, buffer);
        QFETCH(std::optional<float>, expected);
        const auto got = MicLevelMonitor::level(buffer);
        // Comparing presence first makes the dereference of the expected value below valid, since
        // both then hold a value or neither does.
        QCOMPARE(got.has_value(), expected.has_value());
        if (got && *expected == 1.0f)
            QVERIFY2(*got > 0.9999f, qPrintable(QString::number(*got)));
        else if (got)
            QVERIFY2(std::abs(*got - *expected) < 0.005f, qPrintable(QString::number(*got)));
    }

    // Twenty publications a second at most, on the monitor's own clock.
    void publishesAtMostEveryFiftyMilliseconds()
    {
        // The clock advances 10 ms on each read and at no other time, so the result does not
        // depend on the speed of the machine. With one read for each buffer, 50 ms is five
        // buffers, and 100 buffers give 100 / 5 = 20 publications.
        auto now = std::chrono::steady_clock::time_point {};
        int reads = 0;
        MicLevelMonitor monitor(input, *defaults, [&] {
            ++reads;
            now += 10ms;
            return now;
        });
        QCoro::waitFor(monitor.start());
        QCOMPARE(monitor.state(), MicState::running);
        QCOMPARE(input.openUnconvertedCount(), 1);
        QSignalSpy changes(&monitor, &MicLevelMonitor::levelChanged);
        // Publications lie five buffers apart, an odd number, so they alternate between the two
        // loudnesses, about 1/3 and 2/3 on the scale. Each published level thus differs from the
        // one before and the signal count can be relied on.
        for (int i = 0; i < 100; ++i) // one simulated second, two levels by turns
            input.lastStream()->push(buffer(sineOfRMS(i % 2 ? 0.1 : 0.01, 480), Layout::f32));
        // Waits until every buffer has consulted the clock; counting earlier could miss
        // publications.
        QTRY_COMPARE(reads, 100);
        QCOMPARE(changes.count(), 20);
        monitor.stop();
        QCOMPARE(monitor.level(), 0.0f);
    }

    void startFailures_data()
    {
        QTest::addColumn<bool>("device");
        QTest::addColumn<QString>("openFailure");
        QTest::addColumn<MicrophoneAuthorization>("authorization");
        QTest::addColumn<MicState>("state");
        QTest::addColumn<QString>("line");
        QTest::newRow("no device") << false << "" << MicrophoneAuthorization::authorized << MicState::error
                                   << "No audio capture device available";
        QTest::newRow("open fails") << true << "busy" << MicrophoneAuthorization::authorized << MicState::error
                                    << "Session setup failed: busy";
        // The same kind of failure as the row above. Only the authorization found when the open
        // fails turns the error state into denied.
        QTest::newRow("open fails, access denied") << true << "refused" << MicrophoneAuthorization::denied
                                                   << MicState::denied << "Session setup failed: refused";
    }
    void startFailures()
    {
        QFETCH(bool, device);
        QFETCH(QString, openFailure);
        QFETCH(MicrophoneAuthorization, authorization);
        QFETCH(MicState, state);
        QFETCH(QString, line);
        if (!device) {
            input.setDevices({});
            input.setDefaultID({});
        }
        input.setOpenFailure(openFailure);
        input.setAuthorization(authorization);
        MicLevelMonitor monitor(input, *defaults);
        LogCapture log(QStringLiteral("mic-monitor"));
        QCoro::waitFor(monitor.start());
        QCOMPARE(monitor.state(), state);
        // The whole log is compared, so a failed start must write this one line and nothing else.
        QCOMPARE(log.lines(), QStringList { line });
        // A later start runs the whole start again.
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        input.setDefaultID("mic");
        input.setOpenFailure({});
        // In the last row the authorization is still denied, yet this start is expected to run:
        // once the open succeeds, the authorization does not hold it back.
        QCoro::waitFor(monitor.start());
        QCOMPARE(monitor.state(), MicState::running);
        monitor.stop();
    }

    void runtimeErrors_data()
    {
        QTest::addColumn<MicrophoneAuthorization>("authorization");
        QTest::addColumn<bool>("deviceLost");
        QTest::addColumn<MicState>("state");
        QTest::addColumn<QString>("line");
        QTest::newRow("access present") << MicrophoneAuthorization::authorized << false << MicState::error
                                        << "Runtime error: stream broke";
        QTest::newRow("access revoked") << MicrophoneAuthorization::denied << false << MicState::denied
                                        << "Runtime error: stream broke";
        QTest::newRow("device lost") << MicrophoneAuthorization::authorized << true << MicState::error
                                     << "Runtime error: the microphone was disconnected";
    }
    void runtimeErrors()
    {
        QFETCH(MicrophoneAuthorization, authorization);
        QFETCH(bool, deviceLost);
        QFETCH(MicState, state);
        QFETCH(QString, line);
        MicLevelMonitor monitor(input, *defaults);
        QCoro::waitFor(monitor.start());
        // Changed only after the start, so the handling of the error has to look at the
        // authorization afresh to tell the rows apart.
        input.setAuthorization(authorization);
        LogCapture log(QStringLiteral("mic-monitor"));
        if (deviceLost)
            emit input.lastStream()->deviceLost();
        else
            emit input.lastStream()->runtimeError(QStringLiteral("stream broke"));
        QTRY_COMPARE(monitor.state(), state);
        QCOMPARE(monitor.level(), 0.0f);
        // The error is logged before the session is closed, and a lost device takes the same path
        // with its own text.
        QCOMPARE(log.lines(), QStringList({ line, "Capture session stopped" }));
    }

    // A stop while a start waits for the queue wins; a start after that stop is not
    // taken for the stale one and runs. A monitor destroyed meanwhile ends quietly.
    void stopAndDestructionDuringAStart()
    {
        MicLevelMonitor monitor(input, *defaults);
        // Taken before the first start, so the count below covers both starts.
        const int opens = input.openUnconvertedCount();
        auto first = monitor.start(); // waits for the queue
        monitor.stop();
        auto second = monitor.start();
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCOMPARE(monitor.state(), MicState::running);
        // Two opens and not one: the first start opens its stream although it was stopped
        // meanwhile, and the stream of the second is the one left running.
        QCOMPARE(input.openUnconvertedCount(), opens + 2);
        QTRY_VERIFY(input.lastStream() && input.lastStream()->isRunning());
        monitor.stop();

        auto gone = std::make_unique<MicLevelMonitor>(input, *defaults);
        auto starting = gone->start();
        gone.reset(); // closes the stream its start opened
        QCoro::waitFor(std::move(starting));
        // There is no retry here, so by the time the waited start has finished, its stream must
        // already be closed.
        QVERIFY(!input.lastStream() || !input.lastStream()->isRunning());
    }

    // What an earlier start reported, still on its way when the monitor was stopped
    // and started again, never touches the new run.
    void staleErrorsAndLevelsAreIgnored()
    {
        MicLevelMonitor monitor(input, *defaults);
        QCoro::waitFor(monitor.start());
        emit input.lastStream()->runtimeError(QStringLiteral("old")); // posted, not yet handled
        monitor.stop();
        // Begins after the stop, so the log holds only what the new run writes.
        LogCapture log(QStringLiteral("mic-monitor"));
        QCoro::waitFor(monitor.start());
        // Waiting for the start may already have delivered the old error; this drains whatever is
        // still posted, so the checks below cannot pass merely because it had not arrived.
        QCoreApplication::processEvents();
        QCOMPARE(monitor.state(), MicState::running);
        QCOMPARE(log.matching("Runtime error").size(), 0);
        monitor.stop();
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_MicLevelMonitor)

} // namespace MicLevelMonitorTests

#include "tst_MicLevelMonitor.moc"

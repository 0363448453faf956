/*
 * Checks the three steps that bring a microphone level to a display: turning a buffer into a value
 * between 0 and 1 on a 50 dB scale, limiting how often a level is published, and merging levels
 * that come in before the last was taken. Time is a local variable, so nothing sleeps.
 */
#include "Audio/MicLevelScale.h"

#include "support/TestEntry.h"

#include <QTest>

#include <cmath>

namespace MicLevelScaleTests {

using namespace quorvik;
using namespace std::chrono_literals;

namespace {
// Fills the first channel only; the others stay at zero. At 400 Hz and 16000 frames a second a
// period is 40 frames, so 1600 frames are 40 whole periods.
AudioPCMBuffer sine(float rms, int frames = 1600, int channels = 1)
{
    AudioPCMBuffer b;
    b.channels.assign(size_t(channels), std::vector<float>(size_t(frames)));
    for (int i = 0; i < frames; ++i)
        b.channels[0][size_t(i)] = rms * float(std::sqrt(2.0)) * float(std::sin(2 * M_PI * 400 * i / 16000.0));
    return b;
}
AudioPCMBuffer constant(float v, int frames = 160)
{
    AudioPCMBuffer b;
    b.channels.assign(1, std::vector<float>(size_t(frames), v));
    return b;
}
} // namespace

class tst_MicLevelScale : public QObject {
    Q_OBJECT
private slots:
    void normalized_data()
    {
        QTest::addColumn<AudioPCMBuffer>("buffer");
        QTest::addColumn<float>("level");
        AudioPCMBuffer loudSecondChannel = sine(0.01f, 1600, 2);
        std::fill(loudSecondChannel.channels[1].begin(), loudSecondChannel.channels[1].end(), 1.0f);
        QTest::newRow("zeros") << constant(0) << 0.0f;
        QTest::newRow("full scale") << constant(-1) << 1.0f;
        // (-20 + 50) / 50 = 0.6, and for the next row (-40 + 50) / 50 = 0.2. At -60 dB the result
        // would be negative and is held at 0.
        QTest::newRow("rms 0.1 = -20 dB") << sine(0.1f) << 0.6f;
        QTest::newRow("rms 0.01 = -40 dB") << sine(0.01f) << 0.2f;
        QTest::newRow("below the window") << sine(0.001f) << 0.0f;
        QTest::newRow("empty") << constant(0.5f, 0) << 0.0f;
        QTest::newRow("no float data") << AudioPCMBuffer {} << 0.0f;
        QTest::newRow("first channel only") << loudSecondChannel << 0.2f;
        QTest::newRow("not a number") << constant(NAN) << 0.0f;
    }
    void normalized()
    {
        QFETCH(AudioPCMBuffer, buffer);
        QFETCH(float, level);
        QVERIFY2(std::fabs(MicLevelScale::normalized(buffer) - level) < 1e-3,
            qPrintable(QString::number(MicLevelScale::normalized(buffer))));
    }

    void throttleLetsOneLevelThroughPerInterval()
    {
        auto now = std::chrono::steady_clock::time_point {} + 100s;
        // The interval is about 33.3 ms, so 10 ms is too early and 40 ms is enough.
        LevelThrottle throttle(1.0s / 30, [&] { return now; });
        QVERIFY(throttle.shouldPublish());
        now += 10ms;
        QVERIFY(!throttle.shouldPublish());
        now += 30ms; // 40 ms after the first answer
        QVERIFY(throttle.shouldPublish());
        now += 20ms; // measured from the last true answer, not the last call
        QVERIFY(!throttle.shouldPublish());
        // 34 ms after the last true answer, just past the interval; counted from the refused call
        // it would be only 14 ms.
        now += 14ms;
        QVERIFY(throttle.shouldPublish());
    }

    void coalescerKeepsTheNewestLevel()
    {
        LevelUpdateCoalescer c;
        // A true answer comes only when no level is waiting. The second submit replaces 0.2 with
        // 0.5 and returns false; taking the level makes the next submit true again.
        QVERIFY(c.submit(0.2f));
        QVERIFY(!c.submit(0.5f));
        QCOMPARE(c.takeLatest(), 0.5f);
        QVERIFY(c.submit(0.3f));
        QCOMPARE(c.takeLatest(), 0.3f);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_MicLevelScale)

} // namespace MicLevelScaleTests

#include "tst_MicLevelScale.moc"

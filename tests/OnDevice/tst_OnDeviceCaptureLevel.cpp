/*
 * Checks the indicator level computed from a captured audio buffer. The rows fit twelve times the
 * signal's size, held at 1: 0.05 gives 0.6, and 0.1 would give 1.2 but stops at 1. Buffers with
 * nothing to measure give 0.
 */
#include "OnDevice/OnDeviceCaptureLevel.h"

#include "support/TestEntry.h"

#include <QTest>

#include <limits>

namespace OnDeviceCaptureLevelTests {

using namespace quorvik;

namespace {
AudioPCMBuffer buffer(std::vector<std::vector<float>> channels)
{
    AudioPCMBuffer b;
    b.channels = std::move(channels);
    return b;
}
} // namespace

class tst_OnDeviceCaptureLevel : public QObject {
    Q_OBJECT
private slots:
    void levels_data()
    {
        QTest::addColumn<AudioPCMBuffer>("input");
        QTest::addColumn<float>("level");
        QTest::newRow("0.05 gives 0.6") << buffer({ std::vector<float>(1600, 0.05f) }) << 0.6f;
        QTest::newRow("0.1 is full scale") << buffer({ std::vector<float>(1600, 0.1f) }) << 1.0f;
        QTest::newRow("silence") << buffer({ std::vector<float>(1600, 0.0f) }) << 0.0f;
        QTest::newRow("no float data") << buffer({}) << 0.0f;
        QTest::newRow("no frames") << buffer({ {} }) << 0.0f;
        // The second channel is ten times louder and would push the level to 1 if it were counted.
        QTest::newRow("first channel only")
            << buffer({ std::vector<float>(160, 0.05f), std::vector<float>(160, 0.5f) }) << 0.6f;
        // One bad sample among 160 must bring the whole level to 0.
        std::vector<float> withNaN(160, 0.05f);
        withNaN[7] = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("not a number") << buffer({ withNaN }) << 0.0f;
    }
    void levels()
    {
        QFETCH(AudioPCMBuffer, input);
        QFETCH(float, level);
        // The tolerance absorbs float rounding, and a NaN result fails because comparing it is
        // false.
        QVERIFY2(std::abs(OnDeviceCaptureLevel::indicatorLevel(input) - level) < 1e-4f,
            qPrintable(QString::number(OnDeviceCaptureLevel::indicatorLevel(input))));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_OnDeviceCaptureLevel)

} // namespace OnDeviceCaptureLevelTests

#include "tst_OnDeviceCaptureLevel.moc"

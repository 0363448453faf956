/*
 * Checks a microphone level model: the decibel text for a level, the verdict for a state and
 * level, the picking of a history value for a bar, and the ticking. The first three are static
 * calls fed from tables or short lists. The last test builds a model around a hand-driven timer
 * and follows it from its zero-filled start through activation and one tick to closing.
 */
#include "Views/Modals/TestMicModel.h"

#include "support/ManualContinuousTimer.h"
#include "support/TestEntry.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace TestMicModelTests {

using namespace quorvik;
using namespace quorvik::test;

class tst_TestMicModel : public QObject {
    Q_OBJECT

private slots:
    void readout_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<QString>("text");
        // The readout is 20 times the base-ten logarithm of the level: 0.1 gives -20, and 1 gives
        // 0 with a plus sign.
        QTest::newRow("0.1") << 0.1f << "-20 dB";
        QTest::newRow("1") << 1.0f << "+0 dB";
        // About -0.0000005 dB: it rounds to zero, but the minus sign must survive the rounding.
        QTest::newRow("just below 1") << std::nextafter(1.0f, 0.0f) << "-0 dB";
        QTest::newRow("0") << 0.0f << "−∞ dB";
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << "−∞ dB";
    }
    void readout()
    {
        QFETCH(float, level);
        QFETCH(QString, text);
        QCOMPARE(TestMicModel::dbReadout(level), text);
    }

    void verdict_data()
    {
        QTest::addColumn<MicState>("state");
        QTest::addColumn<float>("level");
        QTest::addColumn<QString>("text");
        const QString quiet = QStringLiteral("too quiet — speak up or move closer");
        const QString good = QStringLiteral("level looks good");
        const QString loud = QStringLiteral("very loud — back off slightly");
        QTest::newRow("0.0499") << MicState::running << 0.0499f << quiet;
        QTest::newRow("0.05") << MicState::running << 0.05f << good;
        // Both limits belong to the good range. 0.85f is slightly more than the double 0.85, so
        // comparing against a double limit would call it loud.
        QTest::newRow("0.85") << MicState::running << 0.85f << good;
        QTest::newRow("0.8501") << MicState::running << 0.8501f << loud;
        // The state outranks the level: 0.5 would read as good while running.
        QTest::newRow("denied") << MicState::denied << 0.5f << "permission denied";
        QTest::newRow("idle") << MicState::idle << 0.5f << "starting…";
        QTest::newRow("error") << MicState::error << 0.0f << "starting…";
    }
    void verdict()
    {
        QFETCH(MicState, state);
        QFETCH(float, level);
        QFETCH(QString, text);
        QCOMPARE(TestMicModel::qualityDescription(state, level), text);
    }

    void samples()
    {
        QList<float> history;
        // Each value equals its index, so a result shows which index was picked.
        for (int i = 0; i < 48; ++i)
            history << float(i);
        QCOMPARE(TestMicModel::sample(history, 47, 48), 47.0f);
        QCOMPARE(TestMicModel::sample(history, 0, 48), 0.0f);
        QCOMPARE(TestMicModel::sample({}, 5, 48), 0.0f);
        // Three values over five bars: 0, 0.5, 1, 1.5, 2 with halves away from zero.
        const QList<float> three { 10, 20, 30 };
        QList<float> bars;
        for (int i = 0; i < 5; ++i)
            bars << TestMicModel::sample(three, i, 5);
        QCOMPARE(bars, QList<float>({ 10, 20, 20, 30, 30 }));
        // One bar takes the first value; scaling by the bar count less one would divide by zero.
        QCOMPARE(TestMicModel::sample(three, 0, 1), 10.0f);
    }

    // Thirty ticks take one second in whole milliseconds; the window starts at 48
    // zeros, each tick drops the oldest, and leaving stops the ticker.
    void ticks()
    {
        std::chrono::milliseconds second { 0 };
        // A fixed 33 ms would add up to only 990, so the interval has to vary with the tick
        // number.
        for (quint64 n = 0; n < 30; ++n)
            second += TestMicModel::tickInterval(n);
        QCOMPARE(second.count(), 1000);

        ManualContinuousTimer* timer = nullptr;
        int closed = 0;
        TestMicModel model(
            nullptr,
            [&] {
                auto t = std::make_unique<ManualContinuousTimer>();
                // The model's side owns the timer; this pointer only lets the test drive it.
                timer = t.get();
                return t;
            },
            [&] { ++closed; });
        QCOMPARE(model.history(), QList<float>(48, 0.0f));
        QCOMPARE(model.dbReadout(), QStringLiteral("−∞ dB"));
        model.setActive(true);
        QVERIFY(timer->isActive());
        timer->elapse();
        QVERIFY(timer->isActive());
        QCOMPARE(model.history().size(), 48);
        model.setActive(false);
        QVERIFY(!timer->isActive());
        model.close();
        QCOMPARE(closed, 1);
    }
};

QUORVIK_TEST_MAIN(tst_TestMicModel)

} // namespace TestMicModelTests

#include "tst_TestMicModel.moc"

#include "Views/Indicator/IndicatorBarSprings.h"
#include "Views/Indicator/IndicatorSpring.h"
#include "Views/Indicator/IndicatorWaveforms.h"

#include "support/TestEntry.h"

#include <QtTest>

#include <cmath>

namespace IndicatorBarSpringsTests {

using namespace quorvik;
using namespace std::chrono_literals;
using IndicatorWaveforms::Bars;

namespace {

struct Fixture {
    std::chrono::milliseconds now { 1000 };
    IndicatorBarSprings springs;
    Fixture()
    {
        springs.setClock([this] { return now; });
        springs.setHeightScale(1);
    }
};

QList<float> flat(float level)
{
    return QList<float>(32, level);
}

QList<double> targets(Bars bars, double scale, const QList<float>& levels)
{
    QList<double> out;
    for (int i = 0; i < IndicatorWaveforms::barCount(bars); ++i)
        out.append(IndicatorWaveforms::barHeight(bars, i, scale, levels));
    return out;
}

// Where QML's SpringAnimation puts a value after `steps` steps of 16 ms from rest.
double qmlSpring(double from, double to, int steps)
{
    const auto p = IndicatorSpring::parameters(0.15, 0.6);
    double x = from;
    double v = 0;
    for (int i = 0; i < steps; ++i) {
        v = v + p.spring * (to - x) - p.damping * v;
        x += v * IndicatorSpring::stepSeconds;
    }
    return x;
}

} // namespace

class tst_IndicatorBarSprings : public QObject {
    Q_OBJECT
private slots:
    // The levels the bars are made with, and every change of look or size, are shown
    // as they are.
    void newBarsTakeTheirHeightsAtOnce()
    {
        IndicatorBarSprings made;
        made.classBegin();
        made.setHeightScale(1);
        made.setLevels(flat(0.5f));
        made.componentComplete();
        QCOMPARE(made.heights(), targets(Bars::waveform, 1, flat(0.5f)));
        QVERIFY(!made.isMoving());

        Fixture f;
        f.springs.setLevels(flat(0.5f));
        f.springs.step();
        f.now += 1s;
        f.springs.step();
        QCOMPARE(f.springs.heights(), targets(Bars::waveform, 1, flat(0.5f)));
        QVERIFY(!f.springs.isMoving());
        f.springs.setHeightScale(0.7);
        QCOMPARE(f.springs.heights(), targets(Bars::waveform, 0.7, flat(0.5f)));
        f.springs.setSpectrum(true);
        QCOMPARE(f.springs.heights(), targets(Bars::spectrum, 0.7, flat(0.5f)));
        QVERIFY(!f.springs.isMoving());
    }

    // Sampled whenever a level arrives (or the pause timer steps), the bars stand
    // exactly where QML's spring would have them at that moment, one publication each;
    // then they settle on the target and stop.
    void barsFollowTheSpringAtEachArrival()
    {
        Fixture f;
        f.springs.setLevels(flat(0));
        const QList<double> from = f.springs.heights();
        const QList<double> to = targets(Bars::waveform, 1, flat(1));
        const int published = f.springs.publications();

        f.springs.setLevels(flat(1));
        // The moment the level arrives the springs have not moved yet.
        QCOMPARE(f.springs.heights(), from);
        QCOMPARE(f.springs.publications(), published);
        QVERIFY(f.springs.isMoving());

        // Levels that keep the targets, every 33 ms, then the pause timer's steps.
        int samples = 0;
        for (std::chrono::milliseconds at = 33ms; f.springs.isMoving() && at < 3000ms; at += 33ms) {
            f.now = 1000ms + at;
            if (at < 200ms) {
                // A new history whose sample no bar reads: the same targets.
                QList<float> same = flat(1);
                same[1] = samples % 2 ? 0.5f : 0.6f;
                f.springs.setLevels(same);
            } else {
                f.springs.step();
            }
            ++samples;
            if (!f.springs.isMoving())
                break;
            const int steps = int(at / 16ms);
            for (qsizetype i = 0; i < to.size(); ++i) {
                // A bar within the settling band of its target stops on it, as in QML.
                const double expected = qmlSpring(from[i], to[i], steps);
                const double height = f.springs.heights()[i];
                QVERIFY2(std::abs(height - expected) < 1e-9
                        || (height == to[i] && std::abs(expected - to[i]) < IndicatorBarSprings::epsilon),
                    qPrintable(QStringLiteral("bar %1 at %2 ms").arg(i).arg(at.count())));
            }
        }
        QVERIFY(!f.springs.isMoving());
        QCOMPARE(f.springs.heights(), to);
        QVERIFY(f.springs.publications() - published <= samples);

        // At rest, a step moves and publishes nothing.
        const int settled = f.springs.publications();
        f.now += 500ms;
        f.springs.step();
        QCOMPARE(f.springs.publications(), settled);
    }

    // Levels may come slower than the recorders' 30 a second (the audio server hands
    // the microphone's audio over in blocks): the pause timer waits a little longer
    // than they come, so it never steps between two of them and every frame is a
    // level's. Once they stop, it steps every 50 ms until the bars settle.
    void thePauseWaitsBehindTheLevelsPace_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("30 a second") << 33 << 50;
        QTest::newRow("blocks of 100 ms") << 100 << 150;
        QTest::newRow("blocks of 125 ms") << 125 << 187;
        QTest::newRow("slower than a pace") << 400 << 50;
    }
    void thePauseWaitsBehindTheLevelsPace()
    {
        QFETCH(int, gapMs);
        QFETCH(int, waitMs);
        Fixture f;
        for (int i = 0; i < 5; ++i) {
            f.now += std::chrono::milliseconds(gapMs);
            f.springs.setLevels(flat(i % 2 ? 0.8f : 0.2f));
        }
        QVERIFY(f.springs.isMoving());
        QCOMPARE(f.springs.pauseWait(), std::optional(std::chrono::milliseconds(waitMs)));
        f.now += std::chrono::milliseconds(waitMs);
        f.springs.step();
        QVERIFY(f.springs.isMoving());
        QCOMPARE(f.springs.pauseWait(), std::optional(IndicatorBarSprings::pauseStep));
    }

    // A new level after a long rest starts from where the bars stand, however long the
    // rest was.
    void aRestDoesNotCountAsMotion()
    {
        Fixture f;
        f.springs.setLevels(flat(0));
        const QList<double> from = f.springs.heights();
        f.now += 10s;
        f.springs.setLevels(flat(1));
        QCOMPARE(f.springs.heights(), from);
        f.now += 33ms;
        f.springs.step();
        const QList<double> to = targets(Bars::waveform, 1, flat(1));
        QVERIFY(std::abs(f.springs.heights()[4] - qmlSpring(from[4], to[4], 2)) < 1e-9);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_IndicatorBarSprings)

} // namespace IndicatorBarSpringsTests

#include "tst_IndicatorBarSprings.moc"

/*
 * Checks the logo's animation curves as plain functions of a phase, with no window or clock. A
 * table gives the expected dot scale, burst and key visibility at sample phases, and the poses of
 * the three keys are compared at the same phases. Separate tests cover where the keys stand and
 * how elapsed time becomes a phase.
 */
#include "Views/Screens/Onboarding/KeycapLogoCurves.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace KeycapLogoCurvesTests {

using namespace quorvik;
namespace C = KeycapLogoCurves;

namespace {

// The table holds three decimals, so rounding costs at most 0.0005 and stays inside this absolute
// tolerance.
bool near(double a, double b)
{
    return std::abs(a - b) < 0.001;
}

} // namespace

class tst_KeycapLogoCurves : public QObject {
    Q_OBJECT
private slots:
    void atSamplePhases_data()
    {
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("dot");
        QTest::addColumn<double>("burst");
        QTest::addColumn<double>("visibility");
        QTest::addColumn<QList<double>>("opacities");
        QTest::newRow("0.2") << 0.2 << 1.0 << 0.0 << 0.0 << QList<double> { 0, 0, 0 };
        QTest::newRow("0.3") << 0.3 << 1.4 << 0.0 << 0.0 << QList<double> { 0, 0, 0 };
        QTest::newRow("0.4") << 0.4 << 1.0 << 0.0 << 0.0 << QList<double> { 0, 0, 0 };
        // Part-way through the fade the keys trail the visibility by 0.18 apiece: 0.583, 0.403,
        // 0.223. At visibility 0 they stay at 0 and do not go negative.
        QTest::newRow("0.5") << 0.5 << 1.0 << 0.741 << 0.583 << QList<double> { 0.583, 0.403, 0.223 };
        QTest::newRow("0.7") << 0.7 << 1.0 << 1.0 << 1.0 << QList<double> { 1, 0.82, 0.64 };
        QTest::newRow("0.88") << 0.88 << 1.0 << 1.0 << 1.0 << QList<double> { 1, 0.82, 0.64 };
        QTest::newRow("0.95") << 0.95 << 1.0 << 0.5 << 0.376 << QList<double> { 0.376, 0.196, 0.016 };
        // A time before the start gives a negative phase, which must look like rest: dot at 1.0,
        // keys hidden.
        QTest::newRow("before the start") << C::phase(-1.5) << 1.0 << 0.0 << 0.0 << QList<double> { 0, 0, 0 };
    }
    void atSamplePhases()
    {
        QFETCH(double, p);
        QFETCH(double, dot);
        QFETCH(double, burst);
        QFETCH(double, visibility);
        QFETCH(QList<double>, opacities);
        QVERIFY2(near(C::dotScale(p), dot), qPrintable(QString::number(C::dotScale(p))));
        QVERIFY2(near(C::burstOut(p), burst), qPrintable(QString::number(C::burstOut(p))));
        QVERIFY2(near(C::keyVisibility(p), visibility), qPrintable(QString::number(C::keyVisibility(p))));
        for (int i = 0; i < 3; ++i) {
            const C::KeyPose pose = C::key(i, p);
            QVERIFY2(near(pose.opacity, opacities[i]), qPrintable(QString::number(pose.opacity)));
            // Scale is tied to opacity: 0 gives 0.6, 0.403 gives about 0.761, 1 gives full size.
            QVERIFY(near(pose.scale, 0.6 + 0.4 * opacities[i]));
        }
    }

    // Mid-hold the keys stand at their targets moved by (-15, 35).
    void keysAtTheirTargets()
    {
        const QList<QPointF> expected { { 65, -55 }, { 115, 25 }, { 80, 105 } };
        for (int i = 0; i < 3; ++i)
            QCOMPARE(C::key(i, 0.7).offset, expected[i]);
        // A hidden key has not left the centre, so its offset is the bare shift.
        QCOMPARE(C::key(0, 0.2).offset, QPointF(-15, 35));
    }

    void phaseOfTheCycle()
    {
        // Times 5 apart share a phase: 1.5 / 5 = 0.3, and 6.5 is the same point one cycle later.
        QVERIFY(near(C::phase(1.5), 0.3));
        QVERIFY(near(C::phase(6.5), 0.3));
        QVERIFY(C::phase(-1.5) < 0);
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_KeycapLogoCurves)

} // namespace KeycapLogoCurvesTests

#include "tst_KeycapLogoCurves.moc"

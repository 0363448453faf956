#include "Views/Indicator/IndicatorSpring.h"
#include "Views/Indicator/IndicatorWaveforms.h"

#include "support/TestEntry.h"

#include <QtTest>

#include <cmath>

namespace IndicatorWaveformsTests {

using namespace quorvik;
using namespace quorvik::IndicatorWaveforms;

class tst_IndicatorWaveforms : public QObject {
    Q_OBJECT
private slots:
    void barsSpreadOverTheWholeHistory_data()
    {
        QTest::addColumn<Bars>("bars");
        QTest::addColumn<QList<int>>("indices");
        QTest::newRow("waveform") << Bars::waveform << QList<int> { 0, 3, 7, 11, 15, 19, 23, 27, 31 };
        QTest::newRow("spectrum") << Bars::spectrum << QList<int> { 0, 2, 4, 7, 9, 11, 14, 16, 19, 21, 23, 26, 28, 31 };
    }
    void barsSpreadOverTheWholeHistory()
    {
        QFETCH(Bars, bars);
        QFETCH(QList<int>, indices);
        QList<int> got;
        for (int i = 0; i < barCount(bars); ++i)
            got.append(sampleIndex(bars, i, 32));
        QCOMPARE(got, indices);
        // One sample: every bar reads it.
        for (int i = 0; i < barCount(bars); ++i)
            QCOMPARE(sampleIndex(bars, i, 1), 0);
    }

    void barHeights_data()
    {
        QTest::addColumn<QList<float>>("levels");
        QTest::addColumn<int>("bar");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("height");
        QList<float> full(32, 1.0f);
        QList<float> loud(32, 1.5f);
        QTest::newRow("empty: a quarter") << QList<float>() << 4 << 1.0 << 5.0;
        QTest::newRow("silence: a quarter") << QList<float>(32, 0.0f) << 4 << 1.0 << 5.0;
        QTest::newRow("level 1 fills the view") << full << 4 << 0.7 << 14.0;
        QTest::newRow("no clamping above 1") << loud << 4 << 1.0 << 27.5;
        QTest::newRow("the last bar reads the newest") << [] {
            QList<float> l(32, 0.0f);
            l.last() = 1.0f;
            return l;
        }() << 8 << 1.0 << 6.0;
    }
    void barHeights()
    {
        QFETCH(QList<float>, levels);
        QFETCH(int, bar);
        QFETCH(double, scale);
        QFETCH(double, height);
        QCOMPARE(barHeight(Bars::waveform, bar, scale, levels), height);
    }

    void narrowBarsKeepTheirMinimumWidth()
    {
        QCOMPARE(barWidth(Bars::waveform, 48), (48 - 8 * 1.92) / 9);
        QCOMPARE(barWidth(Bars::waveform, 4), 1.5);
        QCOMPARE(barWidth(Bars::spectrum, 4), 1.0);
        QCOMPARE(spacing(Bars::spectrum, 4), 0.75);
    }

    void waveLine()
    {
        // Silence: amplitude 0.08 × h, and the line still travels.
        const QPolygonF quiet = wavePoints(48, 14, {}, 0);
        QCOMPARE(quiet.size(), 97);
        double top = 1e9;
        double bottom = -1e9;
        for (const QPointF& p : quiet) {
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        QVERIFY(std::abs((bottom - top) - 2 * 0.08 * 14) < 0.05);
        QVERIFY(wavePoints(48, 14, {}, 0.5)[0] != quiet[0]);

        // Under 40 points wide: 1.4 cycles, so the last point is not where the first is.
        const QPolygonF narrow = wavePoints(33, 14, {}, 0);
        const double expected = 7 + 0.08 * 14 * std::sin(2 * M_PI * 1.4);
        QVERIFY(std::abs(narrow.last().y() - expected) < 1e-9);

        // Full level: 0.08 + 0.28 of the height.
        const QPolygonF loud = wavePoints(48, 14, QList<float>(32, 1.0f), 0);
        double peak = 0;
        for (const QPointF& p : loud)
            peak = std::max(peak, std::abs(p.y() - 7));
        QVERIFY(std::abs(peak - 0.36 * 14) < 0.05);

        // Under half a point: no segment.
        QVERIFY(wavePoints(0.4, 14, {}, 0).size() < 2);
    }

    void theFrameTimeKeepsItsPrecisionSince2001()
    {
        // The reference time counts from 2001: past 7.8e8 s by now.
        QVERIFY(referenceTime() > 7.8e8);
        // There a float steps 64 s at a time, so half a second later is the same float
        // (an instant a float holds exactly: the clock's own instant would lie within half
        // a second of a rounding boundary once in 128 runs); the double moves.
        const double in2026 = 790'000'000.0;
        QVERIFY(float(in2026) == float(in2026 + 0.5));
        QVERIFY(wavePoints(48, 14, {}, in2026) != wavePoints(48, 14, {}, in2026 + 0.1));
    }

    void spinnerDots()
    {
        const auto dots = IndicatorWaveforms::spinnerDots(16, 16, 0);
        QCOMPARE(dots.size(), 8);
        // The head at twelve o'clock, on a circle of radius 6.8.
        QCOMPARE(dots[0].opacity, 1.0);
        QVERIFY(std::abs(dots[0].centre.x() - 8) < 1e-9);
        QVERIFY(std::abs(dots[0].centre.y() - (8 - 6.8)) < 1e-9);
        // Clockwise on screen: dot 2 at three o'clock; the dots ahead stay dim.
        QVERIFY(std::abs(dots[2].centre.x() - (8 + 6.8)) < 1e-9);
        QVERIFY(dots[1].opacity < 0.2);
        QVERIFY(dots[7].opacity > dots[6].opacity);
        // A quarter turn later (0.2 s) the head is dot 2.
        QVERIFY(std::abs(IndicatorWaveforms::spinnerDots(16, 16, 0.2)[2].opacity - 1.0) < 1e-9);
        // A frame that is not square uses its smaller side, centred.
        const auto wide = IndicatorWaveforms::spinnerDots(30, 16, 0);
        QVERIFY(std::abs(wide[0].centre.x() - 15) < 1e-9);
        QVERIFY(std::abs(wide[0].centre.y() - 1.2) < 1e-9);
    }

    void palettes()
    {
        QCOMPARE(barColor(Variant::recording), QColor::fromRgbF(1.0f, 0.55f, 0.45f));
        QCOMPARE(barColor(Variant::processing), QColor::fromRgbF(0.98f, 0.80f, 0.30f));
        QVERIFY(std::abs(glowColor(Variant::processing).alphaF() - 0.16) < 0.002);
    }

    void springsSettleLikeTheirResponse_data()
    {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("damping");
        QTest::newRow("state") << 0.32 << 0.78;
        QTest::newRow("transform shortcut") << 0.26 << 0.82;
        QTest::newRow("paste target") << 0.28 << 0.82;
        QTest::newRow("bars") << 0.15 << 0.6;
    }
    void springsSettleLikeTheirResponse()
    {
        QFETCH(double, response);
        QFETCH(double, damping);
        const auto p = IndicatorSpring::parameters(response, damping);
        // QML caps damping at 1; none of ours comes near.
        QVERIFY(p.damping < 1);
        // QML's 16 ms steps settle within 2 % no more than two steps from the spring
        // they stand for.
        const double continuous = IndicatorSpring::settleTime(response, damping, 0.02);
        const double stepped = IndicatorSpring::steppedSettleTime(p, 0.02);
        QVERIFY2(std::abs(stepped - continuous) <= 2 * IndicatorSpring::stepSeconds + 1e-9,
            qPrintable(QStringLiteral("continuous %1 s, stepped %2 s").arg(continuous).arg(stepped)));
        QVERIFY(continuous < response);
    }

    void theStateSpringsParameters()
    {
        const auto p = IndicatorSpring::parameters(0.32, 0.78);
        // The state spring as QML gets it (plain Euler, ω² × 0.016 = 6.17 and
        // 2ζω × 0.016 = 0.49, would settle in about half the time).
        QVERIFY2(std::abs(p.spring - 4.8366) < 1e-3, qPrintable(QString::number(p.spring)));
        QVERIFY2(std::abs(p.damping - 0.3874) < 1e-3, qPrintable(QString::number(p.damping)));
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_IndicatorWaveforms)

} // namespace IndicatorWaveformsTests

#include "tst_IndicatorWaveforms.moc"

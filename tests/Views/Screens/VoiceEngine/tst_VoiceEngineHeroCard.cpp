/*
 * Checks the values behind the voice-engine hero card without opening a window: the content
 * computed for an engine, the fill and texts of a gauge, and the spring that moves it. The content
 * and gauge tests are table-driven: QTest calls the slot named with _data first, then runs its
 * partner once per row, which fetches the columns by name and type. The spring test has no table;
 * it steps the discrete spring by hand and measures it against the closed-form curve.
 */
#include "Views/Screens/VoiceEngine/VoiceEngineHeroCard.h"

#include "support/TestEntry.h"

#include <QTest>

#include <cmath>
#include <numbers>

namespace VoiceEngineHeroCardTests {

using namespace quorvik;
using namespace quorvik::VoiceEngineHeroCard;
using Attribution = std::optional<QString>;
using Chips = QList<Chip>;

class tst_VoiceEngineHeroCard : public QObject {
    Q_OBJECT
private slots:
    void content_data()
    {
        QTest::addColumn<VoiceEngine>("engine");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<Chips>("chips");
        QTest::addColumn<Attribution>("attribution");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("accuracy");
        QTest::addColumn<ProviderMark>("mark");
        // Second chip of all three rows. Its last field is false where the first chip has true, so
        // chips in the wrong order fail the comparison.
        const Chip english { QStringLiteral("globe"), QStringLiteral("English"), false };
        QTest::newRow("cloud") << VoiceEngine::cloud << QStringLiteral("Quorvik Cloud") << false
                               << Chips { { QStringLiteral("cloud"), QStringLiteral("Cloud"), true }, english }
                               << Attribution() << 90 << 98
                               << ProviderMark { QStringLiteral("cloud.fill"), Tokens::Color::paper3 };
        QTest::newRow("appleSpeech") << VoiceEngine::appleSpeech << QStringLiteral("PocketSphinx") << true
                                     << Chips { { QStringLiteral("cpu"), QStringLiteral("Built-in"), true }, english }
                                     << Attribution() << 70 << 55
                                     << ProviderMark { QStringLiteral("mic.fill"), Tokens::Color::paper3 };
        // The one row with an attribution, and the one whose mark has neither a symbol name nor a
        // colour.
        QTest::newRow("parakeet: our drawn mark on white, the credit line")
            << VoiceEngine::parakeet << QStringLiteral("Blazing Fast \u2013 English") << true
            << Chips { { QStringLiteral("cpu"), QStringLiteral("On-device"), true }, english }
            << Attribution(QStringLiteral("NVIDIA Parakeet TDT 0.6B v2 \u00b7 CC BY 4.0")) << 95 << 85
            << ProviderMark { {}, std::nullopt };
    }
    void content()
    {
        QFETCH(VoiceEngine, engine);
        QFETCH(QString, title);
        QFETCH(bool, isNew);
        QFETCH(Chips, chips);
        QFETCH(Attribution, attribution);
        QFETCH(int, speed);
        QFETCH(int, accuracy);
        QFETCH(ProviderMark, mark);
        const Content c = VoiceEngineHeroCard::content(engine);
        QCOMPARE(c.title, title);
        QCOMPARE(c.isNew, isNew);
        // No column for the description: it is compared with the engine's summary, so rewording
        // the summary needs no change here.
        QCOMPARE(c.description, VoiceEngines::summary(engine));
        QCOMPARE(c.chips, chips);
        QCOMPARE(c.attribution, attribution);
        // value(0) gives a default-constructed Gauge when the list is too short, so a missing
        // gauge is a failed comparison and not an out-of-range access. The outer parentheses keep
        // the commas in the braces from splitting the macro's arguments.
        QCOMPARE(c.gauges.value(0),
            (Gauge { QStringLiteral("Speed"), speed, { QStringLiteral("orange"), QStringLiteral("yellow") } }));
        QCOMPARE(c.gauges.value(1),
            (Gauge { QStringLiteral("Accuracy"), accuracy, { QStringLiteral("blue"), QStringLiteral("purple") } }));
        QCOMPARE(c.mark, mark);
    }

    // The fill is clamped to the track; the label prints the value given.
    void gauge_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("fill");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("-5: empty") << -5 << 0.0 << "-5%"
                                   << "Speed -5 percent";
        QTest::newRow("0: empty") << 0 << 0.0 << "0%"
                                  << "Speed 0 percent";
        // A full track is 96, so 90 fills 96 * 0.90 = 86.4.
        QTest::newRow("90") << 90 << 86.4 << "90%"
                            << "Speed 90 percent";
        QTest::newRow("100: full") << 100 << 96.0 << "100%"
                                   << "Speed 100 percent";
        QTest::newRow("120: full, printed as given") << 120 << 96.0 << "120%"
                                                     << "Speed 120 percent";
    }
    void gauge()
    {
        QFETCH(int, value);
        QFETCH(double, fill);
        QFETCH(QString, text);
        QFETCH(QString, accessible);
        QCOMPARE(gaugeFill(value), fill);
        QCOMPARE(gaugeText(value), text);
        QCOMPARE(gaugeAccessibleName({ QStringLiteral("Speed"), value, {} }), accessible);
    }

    // Qt Quick's spring step with these parameters follows the continuous spring of
    // 0.45 s and 0.85: the same overshoot, and within half a point of it from 320 ms on.
    void theGaugeSpringSettlesAsTheSpringDoes()
    {
        const Spring p = gaugeSpring();
        // The natural frequency, 2 * pi / 0.45, about 13.96 rad/s. Damped at 0.85 the spring
        // swings more slowly, at 13.96 * sqrt(1 - 0.7225), about 7.36 rad/s.
        const double omega = 2 * std::numbers::pi / 0.45;
        const double zeta = 0.85;
        const double ringing = omega * std::sqrt(1 - zeta * zeta);
        // Position after t seconds of a spring released at rest from 0 towards 96. At t = 0 the
        // bracket is 1 - 1 * (1 + 0) = 0. The formula holds for a damping ratio below 1; at 1 it
        // would divide by zero.
        auto continuous = [&](double t) {
            return 96
                * (1
                    - std::exp(-zeta * omega * t)
                        * (std::cos(ringing * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(ringing * t)));
        };
        double x = 0;
        double v = 0;
        double peak = 0;
        double continuousPeak = 0;
        for (int i = 1; i <= 60; ++i) {
            // The velocity is updated first and the position uses the new one; swapping the two
            // lines gives another curve for the same parameters.
            v += p.spring * (96 - x) - p.damping * v;
            x += v * 0.016;
            peak = std::max(peak, x);
            continuousPeak = std::max(continuousPeak, continuous(i * 0.016));
            // Step 20 is 20 * 0.016 = 0.32 s. A failure prints the step number.
            if (i >= 20)
                QVERIFY2(std::abs(x - continuous(i * 0.016)) < 0.5, qPrintable(QString::number(i)));
        }
        // Both peaks are sampled at the same 16 ms steps. The overshoot is small, about 96.6 near
        // 0.43 s, so the tolerance has to be much tighter than the half point above.
        QVERIFY(std::abs(peak - continuousPeak) < 0.05);
        QVERIFY(std::abs(x - 96) < 0.25);
        QVERIFY(p.damping > 0 && p.damping < 1); // within SpringAnimation's range
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VoiceEngineHeroCard)

} // namespace VoiceEngineHeroCardTests

#include "tst_VoiceEngineHeroCard.moc"

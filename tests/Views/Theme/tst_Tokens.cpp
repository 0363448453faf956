/*
 * Checks the design tokens: colour, gradient and shadow values in both themes, the legibility of
 * text colours, and the switch between themes. Most tests resolve a token for an explicit mode,
 * which needs no service or instance. The contrast test builds its rows from lists of inks and
 * layered surfaces, flattens the layers into one opaque colour and applies the WCAG formula. The
 * last two tests use a Tokens object, once following a theme service and once without any.
 */
#include "Config/UserDefaults.h"
#include "Shell/ThemeService.h"
#include "Views/Theme/Tokens.h"

#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace TokensTests {

using namespace quorvik;

namespace {
using Mode = ThemeService::Mode;
using Color = Tokens::Color;

// `top` composed over the opaque `ground`.
QColor over(const QColor& top, const QColor& ground)
{
    // Ordinary source-over blending: the top counts with its alpha and the ground with the rest.
    // An opaque top gives itself back, and the result is always opaque because fromRgbF defaults
    // alpha to 1. The ground's own alpha is ignored, which is why it has to be opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + ground.redF() * (1 - a)),
        float(top.greenF() * a + ground.greenF() * (1 - a)), float(top.blueF() * a + ground.blueF() * (1 - a)));
}

// WCAG relative luminance: each sRGB channel is first made linear, with a straight segment near
// black and a power curve above it, then weighted by how bright the eye finds it. The weights add
// up to 1, so white gives 1 and black 0. Alpha plays no part, so colours must be flattened
// beforehand.
double luminance(const QColor& color)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The lighter colour goes on top of the fraction, so the order of the arguments does not matter.
// Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

class tst_Tokens : public QObject {
    Q_OBJECT
private slots:
    void colors_data()
    {
        // Dark comes before light in the rows, the same order as the fields are read in
        // everyTokenHasAValidPair.
        QTest::addColumn<Color>("token");
        QTest::addColumn<QColor>("dark");
        QTest::addColumn<QColor>("light");
        QTest::newRow("paper") << Color::paper << QColor(0x18, 0x18, 0x1d) << QColor(Qt::white);
        QTest::newRow("paper2") << Color::paper2 << QColor(0x1e, 0x1e, 0x25) << QColor(0xfa, 0xf9, 0xfc);
        QTest::newRow("paper3") << Color::paper3 << QColor(0x26, 0x26, 0x2f) << QColor(0xf1, 0xef, 0xf8);
        QTest::newRow("bgRaised") << Color::bgRaised << QColor(0x23, 0x23, 0x29) << QColor(Qt::white);
        QTest::newRow("ink") << Color::ink << QColor(0xf2, 0xf1, 0xf7) << QColor(0x16, 0x16, 0x20);
        QTest::newRow("ink2") << Color::ink2 << QColor(0xd1, 0xcf, 0xdd) << QColor(0x40, 0x40, 0x4d);
        QTest::newRow("inkMute") << Color::inkMute << QColor(0x91, 0x8f, 0xa3) << QColor(0x6c, 0x6a, 0x82);
        QTest::newRow("inkFaint") << Color::inkFaint << QColor(0x73, 0x71, 0x86) << QColor(0x8a, 0x88, 0x9e);
        QTest::newRow("rule") << Color::rule << QColor(255, 255, 255, 20) << QColor(0x17, 0x14, 0x32, 20);
        QTest::newRow("rule2") << Color::rule2 << QColor(255, 255, 255, 36) << QColor(0x17, 0x14, 0x32, 33);
        QTest::newRow("titlebarBg") << Color::titlebarBg << QColor(0x1e, 0x1e, 0x25, 235)
                                    << QColor(0xfa, 0xf9, 0xfc, 235);
        QTest::newRow("logoTextAdaptive") << Color::logoTextAdaptive << QColor(0x18, 0x18, 0x1d) << QColor(Qt::white);
        QTest::newRow("accent") << Color::accent << QColor(0x8b, 0x81, 0xff) << QColor(0x5b, 0x52, 0xf0);
        // Translucent in the dark, opaque in the light.
        QTest::newRow("accentSoft") << Color::accentSoft << QColor(0x8b, 0x81, 0xff, 41) << QColor(0xee, 0xec, 0xfd);
        QTest::newRow("accentDeep") << Color::accentDeep << QColor(0xa4, 0x9c, 0xff) << QColor(0x47, 0x40, 0xc9);
        QTest::newRow("accentText") << Color::accentText << QColor(0xb6, 0xaf, 0xff) << QColor(0x47, 0x40, 0xc9);
        QTest::newRow("chipHover") << Color::chipHover << QColor(255, 255, 255, 15) << QColor(0x4e, 0x46, 0xe5, 18);
        QTest::newRow("chipActive") << Color::chipActive << QColor(255, 255, 255, 23) << QColor(0x4e, 0x46, 0xe5, 28);
        QTest::newRow("ok") << Color::ok << QColor(0x3f, 0xcf, 0x88) << QColor(0x15, 0x75, 0x4a);
        QTest::newRow("warn") << Color::warn << QColor(0xe3, 0xac, 0x48) << QColor(0x8f, 0x5e, 0x0c);
        QTest::newRow("err") << Color::err << QColor(0xf2, 0x71, 0x6e) << QColor(0xc2, 0x2b, 0x2b);
        // In the dark the three status tints below reuse the red, green and blue of their ink. In
        // the light they do not: okRing is based on 1a8f5a while ok is 15754a, so changing an ink
        // does not carry over to its tint.
        QTest::newRow("okRing") << Color::okRing << QColor(0x3f, 0xcf, 0x88, 46) << QColor(0x1a, 0x8f, 0x5a, 38);
        QTest::newRow("warnSoft") << Color::warnSoft << QColor(0xe3, 0xac, 0x48, 36) << QColor(0xb3, 0x76, 0x0f, 31);
        QTest::newRow("errSoft") << Color::errSoft << QColor(0xf2, 0x71, 0x6e, 38) << QColor(0xd4, 0x3d, 0x3d, 31);
    }
    void colors()
    {
        QFETCH(Color, token);
        QFETCH(QColor, dark);
        QFETCH(QColor, light);
        // rgba() reduces both sides to 8 bits per channel, so the comparison is about the
        // displayed value and not QColor's internal representation.
        QCOMPARE(Tokens::resolve(token, Mode::dark).rgba(), dark.rgba());
        QCOMPARE(Tokens::resolve(token, Mode::light).rgba(), light.rgba());
    }

    void everyTokenHasAValidPair()
    {
        // A typo in a hex string would quietly become black.
        const QMetaEnum tokens = QMetaEnum::fromType<Color>();
        // Walks the enum through Qt's meta-object data, so a token added without a row in
        // colors_data is still checked here.
        for (int i = 0; i < tokens.keyCount(); ++i) {
            const Tokens::Pair pair = Tokens::pair(static_cast<Color>(tokens.value(i)));
            for (const char* hex : { pair.dark, pair.light }) {
                const QString text = QString::fromLatin1(hex);
                // The pattern is stricter than being parseable: a leading #, lowercase digits, and
                // exactly six or eight of them. The failure message is the token's name.
                QVERIFY2(QRegularExpression(QStringLiteral("^#([0-9a-f]{6}|[0-9a-f]{8})$")).match(text).hasMatch(),
                    tokens.key(i));
            }
        }
    }

    void gradientsAndShadows()
    {
        const AppGradient accentDark = Tokens::resolve(Tokens::Gradient::accentGrad, Mode::dark);
        QCOMPARE(accentDark.start, QPointF(0, 0));
        QCOMPARE(accentDark.end, QPointF(1, 1));
        QCOMPARE(
            accentDark.stops, QGradientStops({ { 0, QColor(0x9a, 0x90, 0xff) }, { 1, QColor(0x6f, 0x63, 0xf5) } }));
        QCOMPARE(Tokens::resolve(Tokens::Gradient::accentGrad, Mode::light).stops,
            QGradientStops({ { 0, QColor(0x6d, 0x63, 0xff) }, { 1, QColor(0x4d, 0x43, 0xe0) } }));
        const AppGradient hero = Tokens::resolve(Tokens::Gradient::heroGrad, Mode::light);
        // Three stops, with the middle one at 0.65 rather than halfway, so positions matter here
        // as well as colours.
        QCOMPARE(hero.stops,
            QGradientStops({ { 0, QColor(0x21, 0x1f, 0x3d) }, { 0.65, QColor(0x15, 0x14, 0x28) },
                { 1, QColor(0x1b, 0x19, 0x38) } }));
        const AppGradient logo = Tokens::resolve(Tokens::Gradient::logoGrad, Mode::dark);
        // Start and end are fractions of the painted rectangle; this gradient runs from the top
        // right to the bottom left.
        QCOMPARE(logo.start, QPointF(1, 0));
        QCOMPARE(logo.end, QPointF(0, 1));
        // Maps the fractions onto a rectangle at (10, 20) that is 100 wide and 40 high. The start
        // (1, 0) becomes (10 + 100, 20) = (110, 20), and the end (0, 1) becomes (10, 20 + 40) =
        // (10, 60). The offset and unequal sides would expose a swapped axis or a forgotten
        // origin.
        const QLinearGradient painted = logo.linear(QRectF(10, 20, 100, 40));
        QCOMPARE(painted.start(), QPointF(110, 20));
        QCOMPARE(painted.finalStop(), QPointF(10, 60));
        QCOMPARE(QColor(logo.colors().at(1).value<QColor>()), QColor(0xc7, 0xc5, 0xd6));

        QCOMPARE(Tokens::resolve(Tokens::Shadow::cardShadow, Mode::dark), (AppShadow { QColor(0, 0, 0, 51), 2, 0, 1 }));
        QCOMPARE(Tokens::resolve(Tokens::Shadow::cardHoverShadow, Mode::light),
            (AppShadow { QColor(0x17, 0x14, 0x32, 26), 14, 0, 8 }));
        QCOMPARE(
            Tokens::resolve(Tokens::Shadow::modalShadow, Mode::dark), (AppShadow { QColor(0, 0, 0, 140), 45, 0, 30 }));
        QCOMPARE(Tokens::resolve(Tokens::Shadow::modalShadow, Mode::light),
            (AppShadow { QColor(0x14, 0x12, 0x2d, 71), 45, 0, 30 }));
        // Takes no mode: this surface has the same colour in both themes.
        QCOMPARE(Tokens::askSurface(), QColor::fromRgbF(0.24f, 0.24f, 0.27f));
    }

    // WCAG 2 contrast of every ink on every surface text is laid on, in both themes:
    // what instructs or informs needs 4.5:1, decorative meta (eyebrows, times, axis
    // labels, separators) and the focus ring 3:1. A translucent surface is composed
    // over the surface it lies on, as the screen shows it.
    void inksReadOnEverySurface_data()
    {
        QTest::addColumn<Color>("ink");
        QTest::addColumn<QList<Color>>("surface");
        QTest::addColumn<double>("minimum");
        // A surface is a list of layers from bottom to top, so a plain one is a list with a single
        // entry. The first layer has to be opaque, as the rest is composed onto it.
        const QList<QList<Color>> surfaces { { Color::paper }, { Color::paper2 }, { Color::paper3 },
            { Color::bgRaised } };
        // The selected tint only ever carries the accent inks and the strongest ink.
        const QList<Color> selected { Color::bgRaised, Color::accentSoft };
        // A status ink also reads on its own tint (a level pill on a row, the row selected).
        const auto onTint = [](Color tint) {
            // Each tint is tried on two grounds, because the same translucent colour ends up
            // lighter or darker depending on what lies beneath.
            return QList<QList<Color>> { { Color::paper, tint }, { Color::paper2, tint } };
        };
        // One record per ink: its required ratio, whether it appears on the selected tint, and any
        // further surfaces of its own. A new ink needs just one more entry to be tried on the four
        // plain surfaces.
        const struct {
            Color ink;
            double minimum;
            bool onSelected;
            QList<QList<Color>> tints;
        } inks[] = { { Color::ink, 4.5, true, {} }, { Color::ink2, 4.5, false, {} }, { Color::inkMute, 4.5, false, {} },
            { Color::accentText, 4.5, true, {} }, { Color::inkFaint, 3, false, {} }, { Color::accent, 3, true, {} },
            { Color::ok, 4.5, false, onTint(Color::okRing) }, { Color::warn, 4.5, false, onTint(Color::warnSoft) },
            { Color::err, 4.5, false, onTint(Color::errSoft) } };
        const QMetaEnum names = QMetaEnum::fromType<Color>();
        for (const auto& ink : inks) {
            // Nine inks on four plain surfaces make 36 rows; the selected tint adds three and the
            // status tints six, 45 in total.
            QList<QList<Color>> under = surfaces + ink.tints;
            if (ink.onSelected)
                under.append(selected);
            for (const QList<Color>& surface : std::as_const(under)) {
                QString surfaceName;
                // Joins the layer names with a plus, giving row names such as "ok on paper+okRing"
                // that identify a failing pair without a look at the data.
                for (Color layer : surface)
                    surfaceName
                        += (surfaceName.isEmpty() ? "" : "+") + QString::fromLatin1(names.valueToKey(int(layer)));
                QTest::addRow("%s on %s", names.valueToKey(int(ink.ink)), qPrintable(surfaceName))
                    << ink.ink << surface << ink.minimum;
            }
        }
    }
    void inksReadOnEverySurface()
    {
        QFETCH(Color, ink);
        QFETCH(QList<Color>, surface);
        QFETCH(double, minimum);
        // Both themes are checked within one row, so the failure message has to name the mode
        // along with the ratio it reached.
        for (Mode mode : { Mode::dark, Mode::light }) {
            QColor ground = Tokens::resolve(surface.first(), mode);
            // Lays the remaining layers on one at a time. In the dark, accentSoft has alpha 41 of
            // 255, about 0.16, so over bgRaised its red comes to 139 × 0.16 + 35 × 0.84, about 52.
            // In the light it is opaque and hides the layer below.
            for (qsizetype i = 1; i < surface.size(); ++i)
                ground = over(Tokens::resolve(surface.at(i), mode), ground);
            // The ink is flattened too, so a translucent one would be measured as it appears; an
            // opaque ink passes through unchanged.
            const double ratio = contrast(over(Tokens::resolve(ink, mode), ground), ground);
            QVERIFY2(ratio >= minimum,
                qPrintable(
                    QStringLiteral("%1: %2:1").arg(mode == Mode::dark ? "dark" : "light").arg(ratio, 0, 'f', 2)));
        }
    }

    void followsTheThemeService()
    {
        // The order of these locals matters: the service refers to the defaults and the tokens
        // point to the service, so each is destroyed before what it uses.
        auto defaults = UserDefaults::makeTemporary();
        ThemeService theme(*defaults, [](Mode) {});
        Tokens tokens(&theme);
        // Attached before the first mode change, since a spy records only what is emitted after it
        // is created.
        QSignalSpy changed(&tokens, &Tokens::changed);
        QCOMPARE(tokens.paper(), QColor(Qt::white));
        QCOMPARE(tokens.cardShadow().color, QColor(0x17, 0x14, 0x32, 13));
        theme.setMode(Mode::dark);
        // One switch must give exactly one signal. The count accumulates, so it reads 2 after the
        // switch back to light.
        QCOMPARE(changed.count(), 1);
        QVERIFY(tokens.isDark());
        QCOMPARE(tokens.paper(), QColor(0x18, 0x18, 0x1d));
        // Gradients follow the service as well as plain colours, without the tokens object being
        // rebuilt.
        QCOMPARE(tokens.accentGrad().stops.first().second, QColor(0x9a, 0x90, 0xff));
        theme.setMode(Mode::light);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(tokens.paper(), QColor(Qt::white));
    }

    void withoutAThemeServiceIsLight()
    {
        // A null service is a valid argument: the object then stays on the light values instead of
        // reading a mode.
        Tokens tokens(nullptr);
        QVERIFY(!tokens.isDark());
        QCOMPARE(tokens.ink(), QColor(0x16, 0x16, 0x20));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_Tokens)

} // namespace TokensTests

#include "tst_Tokens.moc"

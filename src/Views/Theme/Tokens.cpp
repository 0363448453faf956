/*
 * Resolves the theme's tokens to Qt values. A colour token goes through pair() to a dark and a
 * light string, and pick() parses the one for the mode; gradients and shadows pass their own pairs
 * to the same pick(). Nothing resolved is kept, so each read reflects the mode passed in. The QML
 * singleton takes its mode from the service stored by setThemeService(), which therefore has to
 * run before create(). Fonts do not depend on the mode and come straight from AppFonts.
 */
#include "Views/Theme/Tokens.h"

#include "Views/Theme/AppFonts.h"
#include "Views/Theme/HexColor.h"

#include <QQmlEngine>

namespace quorvik {

namespace {

// Function-local, so it exists by the first call whatever the static initialisation order. As a
// QPointer it turns null when the service is destroyed, and a Tokens created after that gets no
// theme.
QPointer<ThemeService>& sharedTheme()
{
    static QPointer<ThemeService> theme;
    return theme;
}

QColor pick(Tokens::Pair pair, ThemeService::Mode mode)
{
    // The eight-digit strings add their extra pair at the end: titlebarBg is paper2 plus "eb".
    // QColor's own string form puts alpha first and would read "#1e1e25eb" as colour 1e25eb with
    // alpha 1e, so these strings can't be handed to it directly.
    return HexColor::parse(QString::fromLatin1(mode == ThemeService::Mode::dark ? pair.dark : pair.light));
}

// Unit-square corners of the gradients' start and end points.
constexpr QPointF topLeading { 0, 0 };
constexpr QPointF topTrailing { 1, 0 };
constexpr QPointF bottomLeading { 0, 1 };
constexpr QPointF bottomTrailing { 1, 1 };

} // namespace

Tokens::Tokens(ThemeService* theme, QObject* parent)
    : QObject(parent)
    , m_theme(theme)
{
    // The service's signal is forwarded as `changed`, which makes QML read the mode-dependent
    // properties again.
    if (theme)
        connect(theme, &ThemeService::modeChanged, this, &Tokens::changed);
}

void Tokens::setThemeService(ThemeService* theme)
{
    // Tokens that already exist keep the service they were built with.
    sharedTheme() = theme;
}

Tokens* Tokens::create(QQmlEngine* engine, QJSEngine*)
{
    // The font properties are CONSTANT, so bindings don't read them again; the bundled fonts have
    // to be registered before the first read.
    AppFonts::registerBundled();
    // The engine is the parent and deletes the singleton with itself.
    return new Tokens(sharedTheme(), engine);
}

ThemeService::Mode Tokens::mode() const
{
    return m_theme ? m_theme->mode() : ThemeService::Mode::light;
}

Tokens::Pair Tokens::pair(Color color)
{
    switch (color) {
    case Color::paper:
        return { "#18181d", "#ffffff" };
    case Color::paper2:
        return { "#1e1e25", "#faf9fc" };
    case Color::paper3:
        return { "#26262f", "#f1eff8" };
    case Color::bgRaised:
        return { "#232329", "#ffffff" };
    case Color::ink:
        return { "#f2f1f7", "#161620" };
    case Color::ink2:
        return { "#d1cfdd", "#40404d" };
    case Color::inkMute:
        return { "#918fa3", "#6c6a82" };
    case Color::inkFaint:
        return { "#737186", "#8a889e" };
    case Color::rule:
        return { "#ffffff14", "#17143214" };
    case Color::rule2:
        return { "#ffffff24", "#17143221" };
    case Color::titlebarBg:
        return { "#1e1e25eb", "#faf9fceb" };
    case Color::logoTextAdaptive:
        return { "#18181d", "#ffffff" };
    case Color::accent:
        return { "#8b81ff", "#5b52f0" };
    case Color::accentSoft:
        return { "#8b81ff29", "#eeecfd" };
    case Color::accentDeep:
        return { "#a49cff", "#4740c9" };
    case Color::accentText:
        return { "#b6afff", "#4740c9" };
    case Color::chipHover:
        return { "#ffffff0f", "#4e46e512" };
    case Color::chipActive:
        return { "#ffffff17", "#4e46e51c" };
    // The light status inks are deep enough to read 4.5:1 on every surface and on their
    // own tints (a level pill), as they carry what went well or wrong.
    case Color::ok:
        return { "#3fcf88", "#15754a" };
    case Color::warn:
        return { "#e3ac48", "#8f5e0c" };
    case Color::err:
        return { "#f2716e", "#c22b2b" };
    case Color::okRing:
        return { "#3fcf882e", "#1a8f5a26" };
    case Color::warnSoft:
        return { "#e3ac4824", "#b3760f1f" };
    case Color::errSoft:
        return { "#f2716e26", "#d43d3d1f" };
    }
    // Reached only by a number outside the enum, which colorOf() can pass in from QML: colorOf(99)
    // gives black in both modes.
    return { "#000000", "#000000" };
}

QColor Tokens::resolve(Color color, ThemeService::Mode mode)
{
    return pick(pair(color), mode);
}

AppGradient Tokens::resolve(Gradient gradient, ThemeService::Mode mode)
{
    // Each stop picks its own half of the pair, so the stop positions and the direction stay the
    // same in both modes.
    const auto stop = [&](qreal at, Pair p) { return QGradientStop(at, pick(p, mode)); };
    switch (gradient) {
    case Gradient::accentGrad:
        return { topLeading, bottomTrailing, { stop(0, { "#9a90ff", "#6d63ff" }), stop(1, { "#6f63f5", "#4d43e0" }) } };
    case Gradient::heroGrad:
        return { topLeading, bottomTrailing,
            { stop(0, { "#302c58", "#211f3d" }), stop(0.65, { "#1c1a33", "#151428" }),
                stop(1, { "#252142", "#1b1938" }) } };
    case Gradient::logoGrad:
        return { topTrailing, bottomLeading, { stop(0, { "#f2f1f7", "#2d2b55" }), stop(1, { "#c7c5d6", "#161620" }) } };
    }
    return {};
}

AppShadow Tokens::resolve(Shadow shadow, ThemeService::Mode mode)
{
    // Only the colour depends on the mode; the three numbers after it are shared by dark and
    // light.
    switch (shadow) {
    case Shadow::cardShadow:
        return { pick({ "#00000033", "#1714320d" }, mode), 2, 0, 1 };
    case Shadow::cardHoverShadow:
        return { pick({ "#00000057", "#1714321a" }, mode), 14, 0, 8 };
    case Shadow::modalShadow:
        return { pick({ "#0000008c", "#14122d47" }, mode), 45, 0, 30 };
    }
    return {};
}

QFont Tokens::screenTitleFont()
{
    return AppFonts::screenTitle();
}
QFont Tokens::cardTitleFont()
{
    return AppFonts::cardTitle();
}
QFont Tokens::heroNumberFont()
{
    return AppFonts::heroNumber();
}
QFont Tokens::eyebrowFont()
{
    return AppFonts::eyebrow();
}
QFont Tokens::buttonFont()
{
    return AppFonts::button();
}

QFont Tokens::mono(qreal size, int weight)
{
    return AppFonts::mono(size, weight);
}
QFont Tokens::display(qreal size, int weight)
{
    return AppFonts::display(size, weight);
}
qreal Tokens::displayTracking(qreal size)
{
    return AppFonts::displayTracking(size);
}
QFont Tokens::tracked(const QFont& font, qreal spacing)
{
    // The caller's font is const, so the spacing is set on a copy; it replaces any letter spacing
    // the font already had.
    QFont out = font;
    out.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return out;
}
int Tokens::pixelSize(qreal size)
{
    return AppFonts::pixelSize(size);
}

} // namespace quorvik

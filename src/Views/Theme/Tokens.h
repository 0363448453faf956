#pragma once

#include "Shell/ThemeService.h"
#include "Views/Theme/AppGradient.h"
#include "Views/Theme/AppShadow.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quorvik {

// The one source of colour, gradients, shadows and fonts for every view. Each colour
// token is a pair of hex strings, dark and light; the pair is resolved against the
// theme service's mode whenever it is read, and `changed` tells QML bindings to read
// again when the mode flips, so no view code runs to recolour. Main thread only.
class Tokens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    Q_PROPERTY(QColor paper READ paper NOTIFY changed)
    Q_PROPERTY(QColor paper2 READ paper2 NOTIFY changed)
    Q_PROPERTY(QColor paper3 READ paper3 NOTIFY changed)
    Q_PROPERTY(QColor bgRaised READ bgRaised NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QColor ink2 READ ink2 NOTIFY changed)
    Q_PROPERTY(QColor inkMute READ inkMute NOTIFY changed)
    Q_PROPERTY(QColor inkFaint READ inkFaint NOTIFY changed)
    Q_PROPERTY(QColor rule READ rule NOTIFY changed)
    Q_PROPERTY(QColor rule2 READ rule2 NOTIFY changed)
    Q_PROPERTY(QColor titlebarBg READ titlebarBg NOTIFY changed)
    Q_PROPERTY(QColor logoTextAdaptive READ logoTextAdaptive NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY changed)
    Q_PROPERTY(QColor accentDeep READ accentDeep NOTIFY changed)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY changed)
    Q_PROPERTY(QColor chipHover READ chipHover NOTIFY changed)
    Q_PROPERTY(QColor chipActive READ chipActive NOTIFY changed)
    Q_PROPERTY(QColor ok READ ok NOTIFY changed)
    Q_PROPERTY(QColor warn READ warn NOTIFY changed)
    Q_PROPERTY(QColor err READ err NOTIFY changed)
    Q_PROPERTY(QColor okRing READ okRing NOTIFY changed)
    Q_PROPERTY(QColor warnSoft READ warnSoft NOTIFY changed)
    Q_PROPERTY(QColor errSoft READ errSoft NOTIFY changed)
    Q_PROPERTY(QColor askSurface READ askSurface CONSTANT)
    Q_PROPERTY(QColor askWell READ askWell CONSTANT)
    Q_PROPERTY(quorvik::AppGradient accentGrad READ accentGrad NOTIFY changed)
    Q_PROPERTY(quorvik::AppGradient heroGrad READ heroGrad NOTIFY changed)
    Q_PROPERTY(quorvik::AppGradient logoGrad READ logoGrad NOTIFY changed)
    Q_PROPERTY(quorvik::AppShadow cardShadow READ cardShadow NOTIFY changed)
    Q_PROPERTY(quorvik::AppShadow cardHoverShadow READ cardHoverShadow NOTIFY changed)
    Q_PROPERTY(quorvik::AppShadow modalShadow READ modalShadow NOTIFY changed)
    Q_PROPERTY(QFont screenTitleFont READ screenTitleFont CONSTANT)
    Q_PROPERTY(QFont cardTitleFont READ cardTitleFont CONSTANT)
    Q_PROPERTY(QFont heroNumberFont READ heroNumberFont CONSTANT)
    Q_PROPERTY(QFont eyebrowFont READ eyebrowFont CONSTANT)
    Q_PROPERTY(QFont buttonFont READ buttonFont CONSTANT)
public:
    enum class Color {
        paper,
        paper2,
        paper3,
        bgRaised,
        ink,
        ink2,
        inkMute,
        inkFaint,
        rule,
        rule2,
        titlebarBg,
        logoTextAdaptive,
        accent,
        accentSoft,
        accentDeep,
        accentText,
        chipHover,
        chipActive,
        ok,
        warn,
        err,
        okRing,
        warnSoft,
        errSoft,
    };
    Q_ENUM(Color)
    enum class Gradient { accentGrad, heroGrad, logoGrad };
    enum class Shadow { cardShadow, cardHoverShadow, modalShadow };

    struct Pair {
        const char* dark;
        const char* light;
    };

    // Follows `theme` (light when there is none). Not default-constructible on purpose:
    // the QML engine would build its singleton with that constructor over `create`.
    explicit Tokens(ThemeService* theme, QObject* parent = nullptr);

    // The theme service the QML singleton of every engine created afterwards follows;
    // the program sets it before loading any QML.
    static void setThemeService(ThemeService* theme);
    static Tokens* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    static Pair pair(Color color);
    static QColor resolve(Color color, ThemeService::Mode mode);
    static AppGradient resolve(Gradient gradient, ThemeService::Mode mode);
    static AppShadow resolve(Shadow shadow, ThemeService::Mode mode);

    ThemeService::Mode mode() const;
    bool isDark() const { return mode() == ThemeService::Mode::dark; }
    QColor color(Color c) const { return resolve(c, mode()); }
    // A token by its number, for QML that holds one (read `dark` too, to follow the mode).
    Q_INVOKABLE QColor colorOf(int token) const { return color(static_cast<Color>(token)); }

    QColor paper() const { return color(Color::paper); }
    QColor paper2() const { return color(Color::paper2); }
    QColor paper3() const { return color(Color::paper3); }
    QColor bgRaised() const { return color(Color::bgRaised); }
    QColor ink() const { return color(Color::ink); }
    QColor ink2() const { return color(Color::ink2); }
    QColor inkMute() const { return color(Color::inkMute); }
    QColor inkFaint() const { return color(Color::inkFaint); }
    QColor rule() const { return color(Color::rule); }
    QColor rule2() const { return color(Color::rule2); }
    QColor titlebarBg() const { return color(Color::titlebarBg); }
    QColor logoTextAdaptive() const { return color(Color::logoTextAdaptive); }
    QColor accent() const { return color(Color::accent); }
    QColor accentSoft() const { return color(Color::accentSoft); }
    QColor accentDeep() const { return color(Color::accentDeep); }
    QColor accentText() const { return color(Color::accentText); }
    QColor chipHover() const { return color(Color::chipHover); }
    QColor chipActive() const { return color(Color::chipActive); }
    QColor ok() const { return color(Color::ok); }
    QColor warn() const { return color(Color::warn); }
    QColor err() const { return color(Color::err); }
    QColor okRing() const { return color(Color::okRing); }
    QColor warnSoft() const { return color(Color::warnSoft); }
    QColor errSoft() const { return color(Color::errSoft); }
    static QColor askSurface() { return QColor::fromRgbF(0.24f, 0.24f, 0.27f); }
    static QColor askWell() { return QColor::fromRgbF(0.34f, 0.34f, 0.38f); }

    AppGradient accentGrad() const { return resolve(Gradient::accentGrad, mode()); }
    AppGradient heroGrad() const { return resolve(Gradient::heroGrad, mode()); }
    AppGradient logoGrad() const { return resolve(Gradient::logoGrad, mode()); }
    AppShadow cardShadow() const { return resolve(Shadow::cardShadow, mode()); }
    AppShadow cardHoverShadow() const { return resolve(Shadow::cardHoverShadow, mode()); }
    AppShadow modalShadow() const { return resolve(Shadow::modalShadow, mode()); }

    static QFont screenTitleFont();
    static QFont cardTitleFont();
    static QFont heroNumberFont();
    static QFont eyebrowFont();
    static QFont buttonFont();
    Q_INVOKABLE static QFont mono(qreal size, int weight = QFont::Normal);
    Q_INVOKABLE static QFont display(qreal size, int weight = QFont::Normal);
    Q_INVOKABLE static qreal displayTracking(qreal size);
    // `font` with its letters `spacing` points apart, for a text that sets its font whole.
    Q_INVOKABLE static QFont tracked(const QFont& font, qreal spacing);
    Q_INVOKABLE static int pixelSize(qreal size);

signals:
    void changed();

private:
    QPointer<ThemeService> m_theme;
};

} // namespace quorvik

#pragma once

#include "OnDevice/VoiceEngine.h"
#include "Views/Theme/Tokens.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

// What the hero card and the provider mark show for each engine, as one table.
namespace VoiceEngineHeroCard {

struct Chip {
    Q_GADGET
    QML_VALUE_TYPE(voiceEngineChip)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool emphasized MEMBER emphasized)
public:
    QString symbol;
    QString text;
    bool emphasized = false;
    bool operator==(const Chip&) const = default;
};

// The view reads a gauge's fill in points, its text, its colours, its one accessible
// name and the fill's spring.
struct Gauge {
    Q_GADGET
    QML_VALUE_TYPE(voiceEngineGauge)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString valueText READ valueText)
    Q_PROPERTY(double fill READ fill)
    Q_PROPERTY(QString bottomColor READ bottomColor)
    Q_PROPERTY(QString topColor READ topColor)
    Q_PROPERTY(QString accessibleName READ accessibleName)
    Q_PROPERTY(double spring READ spring)
    Q_PROPERTY(double damping READ damping)
public:
    QString title;
    int value = 0; // meant as 0 ... 100, shown as given
    QStringList colors; // bottom to top
    bool operator==(const Gauge&) const = default;

    QString valueText() const;
    double fill() const;
    QString bottomColor() const { return colors.value(0); }
    QString topColor() const { return colors.value(1); }
    QString accessibleName() const;
    double spring() const;
    double damping() const;
};

// The square tile of an engine's provider: a symbol on a theme fill, or our own
// drawn mark on white.
struct ProviderMark {
    Q_GADGET
    QML_VALUE_TYPE(voiceEngineMark)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(bool white READ white)
    // The fill's colour token (paper3 for white), for Tokens.colorOf.
    Q_PROPERTY(int fill READ fillToken)
public:
    QString symbol; // empty: the drawn mark
    std::optional<Tokens::Color> fill; // none: white
    bool operator==(const ProviderMark&) const = default;

    bool white() const { return !fill.has_value(); }
    int fillToken() const { return int(fill.value_or(Tokens::Color::paper3)); }
};

struct Content {
    Q_GADGET
    QML_VALUE_TYPE(voiceEngineHero)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool isNew MEMBER isNew)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QList<quorvik::VoiceEngineHeroCard::Chip> chips MEMBER chips)
    Q_PROPERTY(bool hasAttribution READ hasAttribution)
    Q_PROPERTY(QString attribution READ attributionText)
    Q_PROPERTY(QList<quorvik::VoiceEngineHeroCard::Gauge> gauges MEMBER gauges)
    Q_PROPERTY(quorvik::VoiceEngineHeroCard::ProviderMark mark MEMBER mark)
public:
    QString title;
    bool isNew = false;
    QString description;
    QList<Chip> chips; // the emphasised one first, then one per language
    std::optional<QString> attribution;
    QList<Gauge> gauges; // Speed, then Accuracy
    ProviderMark mark;

    bool hasAttribution() const { return attribution.has_value(); }
    QString attributionText() const { return attribution.value_or(QString()); }
};

inline constexpr double trackHeight = 96;

// The gauge fill's spring, a response of 0.45 s with a damping fraction of 0.85, as
// the parameters of Qt Quick's SpringAnimation, which steps every 16 ms:
// v += spring × (target − x) − damping × v, then x += v × 0.016. The parameters put
// that step's two poles on the continuous spring's, e^(s × 0.016), so the fill
// overshoots and settles as the spring does.
struct Spring {
    double spring;
    double damping;
};
Spring gaugeSpring(double response = 0.45, double dampingFraction = 0.85);

// `deployment`: where the cloud engine's audio goes (this process's backend when left out).
Content content(VoiceEngine engine, std::optional<BackendDeployment> deployment = std::nullopt);
ProviderMark mark(VoiceEngine engine);
// The gauge's fill in points: the value clamped to 0 ... 100, of the track's height.
double gaugeFill(int value);
// "90%": the value as given.
QString gaugeText(int value);
// "Speed 90 percent": the gauge's one accessible name.
QString gaugeAccessibleName(const Gauge& gauge);

} // namespace VoiceEngineHeroCard

} // namespace quorvik

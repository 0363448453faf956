#pragma once

#include "OnDevice/VoiceEngine.h"
#include "Views/Theme/Tokens.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace quorvik {

// What the hero card and the provider mark show for each engine, as one table.
namespace VoiceEngineHeroCard {

struct Chip {
    QString symbol;
    QString text;
    bool emphasized = false;
    bool operator==(const Chip&) const = default;
};

struct Gauge {
    QString title;
    int value = 0; // meant as 0 ... 100, shown as given
    QStringList colors; // bottom to top
    bool operator==(const Gauge&) const = default;
};

// The square tile of an engine's provider: a symbol on a theme fill, or our own
// drawn mark on white.
struct ProviderMark {
    QString symbol; // empty: the drawn mark
    std::optional<Tokens::Color> fill; // none: white
    bool operator==(const ProviderMark&) const = default;
};

struct Content {
    QString title;
    bool isNew = false;
    QString description;
    QList<Chip> chips; // the emphasised one first, then one per language
    std::optional<QString> attribution;
    QList<Gauge> gauges; // Speed, then Accuracy
    ProviderMark mark;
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

// The content as the QML reads it.
QVariantMap toVariant(const Content& content);
QVariantMap toVariant(const ProviderMark& mark);

} // namespace VoiceEngineHeroCard

} // namespace quorvik

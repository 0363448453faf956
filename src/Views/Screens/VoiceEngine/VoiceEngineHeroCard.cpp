/*
 * Builds the hero card's content for a voice engine and the numbers its gauges are drawn with.
 * content() gathers texts and ratings from VoiceEngines and adds the chips, gauge colours and
 * provider mark. The Gauge methods delegate to the free functions, so the view and other callers
 * get the same results.
 */
#include "Views/Screens/VoiceEngine/VoiceEngineHeroCard.h"

#include "Config/AppConstants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvik {

namespace VoiceEngineHeroCard {

namespace {

Chip kindChip(VoiceEngine engine)
{
    const QString symbol = engine == VoiceEngine::cloud ? QStringLiteral("cloud") : QStringLiteral("cpu");
    return { symbol, VoiceEngines::kindLabel(engine), true };
}

} // namespace

ProviderMark mark(VoiceEngine engine)
{
    switch (engine) {
    case VoiceEngine::cloud:
        return { QStringLiteral("cloud.fill"), Tokens::Color::paper3 };
    case VoiceEngine::appleSpeech:
        // The icon font has no brand marks: a neutral microphone stands for the
        // system's recogniser.
        return { QStringLiteral("mic.fill"), Tokens::Color::paper3 };
    case VoiceEngine::parakeet:
        // The empty symbol selects the drawn mark, and the absent fill makes its tile white.
        return { {}, std::nullopt };
    }
    return {};
}

Content content(VoiceEngine engine, std::optional<BackendDeployment> deployment)
{
    Content c;
    c.title = VoiceEngines::displayName(engine);
    c.isNew = VoiceEngines::isNew(engine);
    // value_or() evaluates its argument first, so the process's own deployment is read even when
    // one is passed in.
    c.description = VoiceEngines::summary(engine, deployment.value_or(AppConstants::backendDeployment()));
    c.chips.append(kindChip(engine));
    for (const QString& language : VoiceEngines::languages(engine))
        c.chips.append({ QStringLiteral("globe"), language, false });
    c.attribution = VoiceEngines::attribution(engine);
    c.gauges = {
        { QStringLiteral("Speed"), VoiceEngines::speedRating(engine),
            { QStringLiteral("orange"), QStringLiteral("yellow") } },
        { QStringLiteral("Accuracy"), VoiceEngines::accuracyRating(engine),
            { QStringLiteral("blue"), QStringLiteral("purple") } },
    };
    c.mark = mark(engine);
    return c;
}

Spring gaugeSpring(double response, double dampingFraction)
{
    // The step's matrix has the determinant 1 − damping and the trace
    // 2 − damping − spring × step; both are matched to the poles' product and sum.
    constexpr double step = 0.016;
    const double omega = 2 * std::numbers::pi / response;
    const double decay = dampingFraction * omega;
    // The damping fraction must not exceed 1, or the square root is NaN; the response must not be
    // 0, as it divides above.
    const double ringing = omega * std::sqrt(1 - dampingFraction * dampingFraction);
    // The poles' product is e^(-2 × decay × step), which gives the damping; their sum then gives
    // the spring. The defaults yield a damping of about 0.32 and a spring of about 2.58.
    const double damping = 1 - std::exp(-2 * decay * step);
    const double spring = (2 - damping - 2 * std::exp(-decay * step) * std::cos(ringing * step)) / step;
    return { spring, damping };
}

double gaugeFill(int value)
{
    // A value of 90 fills 86.4 points; 120 fills the full 96, though gaugeText() still shows 120%.
    return std::clamp(value, 0, 100) / 100.0 * trackHeight;
}

QString gaugeText(int value)
{
    return QString::number(value) + u'%';
}

QString gaugeAccessibleName(const Gauge& gauge)
{
    return gauge.title + u' ' + QString::number(gauge.value) + QStringLiteral(" percent");
}

QString Gauge::valueText() const
{
    return gaugeText(value);
}

double Gauge::fill() const
{
    return gaugeFill(value);
}

QString Gauge::accessibleName() const
{
    return gaugeAccessibleName(*this);
}

double Gauge::spring() const
{
    return gaugeSpring().spring;
}

double Gauge::damping() const
{
    return gaugeSpring().damping;
}

} // namespace VoiceEngineHeroCard

} // namespace quorvik

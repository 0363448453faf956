/*
 * Computes the loop's motion from the phase alone, with no stored state, so frames can be
 * evaluated in any order. key() joins two curves: burstOut moves the keys together, while
 * keyVisibility, lowered per key, staggers their fade and scale.
 */
#include "Views/Screens/Onboarding/KeycapLogoCurves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvik::KeycapLogoCurves {

double smoothstep(double x)
{
    const double c = std::clamp(x, 0.0, 1.0);
    return c * c * (3 - 2 * c);
}

double phase(double elapsedSeconds)
{
    return std::fmod(elapsedSeconds, cycleSeconds) / cycleSeconds;
}

double dotScale(double p)
{
    // Half a sine wave: 1 at p = 0.2, 1.4 at 0.3 and 1 again at 0.4, so the pulse meets the
    // resting size without a jump.
    if (p >= 0.2 && p <= 0.4)
        return 1 + 0.4 * std::sin(std::numbers::pi * (p - 0.2) / 0.2);
    return 1;
}

double burstOut(double p)
{
    if (p < 0.4)
        return 0;
    if (p < 0.55)
        return smoothstep((p - 0.4) / 0.15);
    if (p < 0.9)
        return 1;
    return 1 - smoothstep((p - 0.9) / 0.1);
}

double keyVisibility(double p)
{
    if (p < 0.4)
        return 0;
    if (p < 0.58)
        return smoothstep((p - 0.4) / 0.18);
    if (p < 0.88)
        return 1;
    if (p < 1.0)
        return 1 - smoothstep((p - 0.88) / 0.12);
    return 0;
}

KeyPose key(int index, double p)
{
    const KeyTarget& target = targets.at(static_cast<size_t>(index));
    const double b = burstOut(p);
    // Each later key lags behind and stays fainter.
    const double v = std::max(std::min(keyVisibility(p) - 0.18 * index, 1.0), 0.0);
    // With b = 0 each key rests at (-15, 35); with b = 1 the first reaches (65, -55).
    return { v, 0.6 + 0.4 * v, QPointF(target.offset.x() * b - 15, target.offset.y() * b + 35) };
}

} // namespace quorvik::KeycapLogoCurves

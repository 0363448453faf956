#pragma once

#include <QPointF>
#include <QString>

#include <array>

namespace quorvik::KeycapLogoCurves {

// The first step's 5-second loop, as pure functions of its phase p: the time since the
// loop's start, as a fraction of the cycle (negative before the start, where everything
// is at rest). The logo's dot pulses, then three keys burst out, hold, fade and fly back.

inline constexpr double cycleSeconds = 5.0;

struct KeyTarget {
    const char* label;
    QPointF offset; // from the centre of the 360 x 220 area, y downwards
};

inline constexpr std::array<KeyTarget, 3> targets { {
    { "talk", { 80, -90 } },
    { "listen", { 130, -10 } },
    { "improve", { 95, 70 } },
} };

struct KeyPose {
    double opacity = 0;
    double scale = 0.6;
    QPointF offset; // applied after the scale
};

// Smoothstep of x clamped to 0...1.
double smoothstep(double x);
// The phase of a moment `elapsedSeconds` after the loop's start (fmod keeps the sign).
double phase(double elapsedSeconds);
double dotScale(double p);
double burstOut(double p);
double keyVisibility(double p);
KeyPose key(int index, double p);

} // namespace quorvik::KeycapLogoCurves

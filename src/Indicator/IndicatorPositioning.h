#pragma once

#include "Indicator/IndicatorPanel.h"
#include "Indicator/IndicatorState.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace quorvik {

// Where indicator-style panels sit on a screen (global coordinates, y down).
namespace IndicatorPositioning {

inline constexpr int edgeGap = 4;
inline constexpr int companionGap = 8;

// Centred on the whole screen; 4 below the top panel, or 4 above the bottom panel
// (the screen's bottom when there is none or the active window is full screen).
QPoint origin(IndicatorPosition position, QSize panelSize, const IndicatorScreen& screen);
// A companion panel 8 below a top indicator or 8 above a bottom one, centred on it and
// kept 4 inside the screen; the top edge wins on a screen too small for it.
QPoint notificationOrigin(
    IndicatorPosition position, QSize notificationSize, const QRect& indicatorFrame, const IndicatorScreen& screen);

} // namespace IndicatorPositioning

} // namespace quorvik

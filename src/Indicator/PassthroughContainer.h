#pragma once

#include "Indicator/IndicatorHitRegion.h"
#include "Logging/Logger.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <utility>

namespace quorvik {

// The click-through logic of an indicator-style panel: which points the panel claims
// (its regions, the hosted view's rectangle, or everything while forwarding), clicks
// as a press and a release in the same region, and the hovered region. Coordinates are
// the panel's own, origin top left. The panel's platform side feeds it pointer events
// and shapes its input area from `inputArea()`.
class PassthroughContainer {
public:
    struct Region {
        IndicatorHitRegion region;
        QRectF rect;
        bool operator==(const Region&) const = default;
    };
    enum class Target { none, region, hostedView };

    // Written by the owner; the container never changes them itself.
    QList<Region> regions;
    bool forwardsClicksToHostedView = false;
    QRectF hostedViewRect;
    IndicatorInteractionDelegate* interactionDelegate = nullptr;

    // The last region whose rectangle holds the point.
    std::optional<IndicatorHitRegion> regionAt(QPointF point) const;
    // Who takes a press at the point (`bounds`: the panel's own rectangle).
    Target hitTest(QPointF point, const QRectF& bounds) const;
    // The rectangles that take the pointer (the whole bounds while forwarding).
    QList<QRectF> inputArea(const QRectF& bounds) const;

    // A press the panel claims when it falls in a region (true: consumed).
    bool mouseDown(QPointF point);
    // Completes a click when the release is in the pressed region (true: consumed).
    bool mouseUp(QPointF point);
    // The pointer moved to the point, or left the panel (nullopt).
    void pointerMoved(std::optional<QPointF> point);
    std::optional<IndicatorHitRegion> hoveredRegion() const { return m_hoveredRegion; }

private:
    void setHovered(std::optional<IndicatorHitRegion> region);

    const Logger m_log { LogCategory::indicator };
    std::optional<IndicatorHitRegion> m_pressedRegion;
    std::optional<IndicatorHitRegion> m_hoveredRegion;
};

} // namespace quorvik

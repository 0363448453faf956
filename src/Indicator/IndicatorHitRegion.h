#pragma once

#include <QHash>
#include <QRectF>
#include <QString>

#include <optional>

namespace quorvik {

// The named click regions of indicator-style panels, in their fixed order: a later
// region wins where rectangles overlap.
enum class IndicatorHitRegion {
    bar,
    cluster,
    mic,
    transforms,
    concise,
    allTransforms,
    cancel,
    confirm,
    close,
    copyText,
    cleanupRetry,
    cleanupDismiss,
    learnedUndo,
    sourceOne,
    sourceTwo,
    switchMicrophone,
    keepMicrophone,
    transcript,
};

QString regionName(IndicatorHitRegion region);

// Records where a region is drawn; false when that was already known, so a controller
// pushes its regions to the panel only on a change.
inline bool storeHitRect(QHash<IndicatorHitRegion, QRectF>& rects, IndicatorHitRegion region, const QRectF& rect)
{
    const auto found = rects.constFind(region);
    if (found != rects.constEnd() && *found == rect)
        return false;
    rects.insert(region, rect);
    return true;
}

// Receives the completed clicks and hover changes of a panel's regions.
class IndicatorInteractionDelegate {
public:
    virtual ~IndicatorInteractionDelegate() = default;
    virtual void indicatorClicked(IndicatorHitRegion region) = 0;
    virtual void indicatorHoverChanged(std::optional<IndicatorHitRegion> region) = 0;
};

} // namespace quorvik

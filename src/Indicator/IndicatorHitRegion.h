#pragma once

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
    reframeRetry,
    reframeDismiss,
    learnedUndo,
    sourceOne,
    sourceTwo,
    switchMicrophone,
    keepMicrophone,
    transcript,
};

QString regionName(IndicatorHitRegion region);

// Receives the completed clicks and hover changes of a panel's regions.
class IndicatorInteractionDelegate {
public:
    virtual ~IndicatorInteractionDelegate() = default;
    virtual void indicatorClicked(IndicatorHitRegion region) = 0;
    virtual void indicatorHoverChanged(std::optional<IndicatorHitRegion> region) = 0;
};

} // namespace quorvik

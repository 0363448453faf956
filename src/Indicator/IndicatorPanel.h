#pragma once

#include "Indicator/PassthroughContainer.h"

#include <QPoint>
#include <QRect>

#include <functional>
#include <optional>

namespace quorvik {

// The screen a panel is placed on, in global coordinates (origin top left, y down).
struct IndicatorScreen {
    QRect frame; // the whole screen
    QRect available; // without the desktop's panels
    bool fullScreen = false; // the active window covers the screen as a full-screen window
    bool operator==(const IndicatorScreen&) const = default;
};

// A floating, borderless window above ordinary windows on every desktop that never
// takes the focus on its own and lets the pointer through everywhere except where its
// container says. The indicator and the Bluetooth-microphone prompt each own one.
class IndicatorPanel {
public:
    virtual ~IndicatorPanel() = default;

    // The click-through state; call `containerChanged()` after writing it.
    virtual PassthroughContainer& container() = 0;
    virtual void containerChanged() = 0;
    // Re-reads the hovered region from the pointer's current position.
    virtual void refreshHover() = 0;

    virtual QRect frame() const = 0;
    virtual void setFrame(const QRect& frame) = 0;
    virtual bool isVisible() const = 0;
    // Shows the panel in front without activating it; `orderOut` withdraws it.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;

    // false: the pointer passes through the whole panel.
    virtual void setAcceptsMouse(bool accepts) = 0;
    // Lets the panel take the keyboard focus and takes it (true), or gives it back to
    // the window that had it (false).
    virtual void setTakesFocus(bool takes) = 0;

    // The screen of the active window (or the primary screen), and the panel's own.
    virtual std::optional<IndicatorScreen> activeScreen() const = 0;
    virtual std::optional<IndicatorScreen> panelScreen() const = 0;
    virtual QPoint cursorPosition() const = 0;

    // Whether the panel calls `onActiveScreenChange` whenever activeScreen() may answer
    // differently; a panel that cannot tell has to be asked again and again.
    virtual bool followsActiveScreen() const { return false; }
    // Told, from the event loop, when activeScreen() may have changed its answer:
    // another window became active, the active window moved or entered or left full
    // screen, a screen came, went or changed. Set by the panel's owner.
    std::function<void()> onActiveScreenChange;
};

} // namespace quorvik

#pragma once

#include "Indicator/IndicatorPanel.h"

#include <QList>
#include <QStringList>

namespace quorvik::test {

// An indicator panel that only records what it is told; the screen and the pointer
// are the test's.
class FakeIndicatorPanel final : public IndicatorPanel {
public:
    std::optional<IndicatorScreen> screen = IndicatorScreen { { 0, 0, 1440, 900 }, { 0, 25, 1440, 805 }, false };
    std::optional<IndicatorScreen> ownScreen;
    QPoint cursor { -1000, -1000 };
    QRect currentFrame;
    bool visible = false;
    bool acceptsMouse = true;
    bool takesFocus = false;
    int orderFronts = 0;
    int orderOuts = 0;
    int frameChanges = 0;
    int hoverRefreshes = 0;
    int focusChanges = 0;
    // Whether the test tells of screen changes (`onActiveScreenChange`), as a panel
    // watching the desktop's events does.
    bool followsScreen = false;
    // When set, each change of the frame adds `name` to it.
    QStringList* journal = nullptr;
    QString name;

    PassthroughContainer& container() override { return m_container; }
    void containerChanged() override { }
    void refreshHover() override
    {
        ++hoverRefreshes;
        m_container.pointerMoved(
            currentFrame.contains(cursor) ? std::optional<QPointF>(cursor - currentFrame.topLeft()) : std::nullopt);
    }
    QRect frame() const override { return currentFrame; }
    void setFrame(const QRect& frame) override
    {
        if (frame != currentFrame)
            ++frameChanges;
        if (journal)
            *journal << name;
        currentFrame = frame;
    }
    bool isVisible() const override { return visible; }
    void orderFront() override
    {
        visible = true;
        ++orderFronts;
    }
    void orderOut() override
    {
        visible = false;
        ++orderOuts;
    }
    void setAcceptsMouse(bool accepts) override { acceptsMouse = accepts; }
    void setTakesFocus(bool takes) override
    {
        takesFocus = takes;
        ++focusChanges;
    }
    std::optional<IndicatorScreen> activeScreen() const override { return screen; }
    std::optional<IndicatorScreen> panelScreen() const override { return ownScreen; }
    QPoint cursorPosition() const override { return cursor; }
    bool followsActiveScreen() const override { return followsScreen; }

private:
    PassthroughContainer m_container;
};

} // namespace quorvik::test

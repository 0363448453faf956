#pragma once

#include "Indicator/IndicatorPanel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQuickWindow>
#include <QRect>

#include <memory>
#include <optional>

#include <xcb/xcb.h>

class QQuickItem;
class QScreen;

namespace quorvik {

class X11ActiveWindowWatch;

// An indicator-style panel on X11: a frameless tool window above the others on every
// desktop, out of the task bar and the pager, that never takes the focus unless a
// prompt asks for it. The pointer reaches it only through its X input shape (the
// container's input area, nothing while it ignores the mouse), so every other click
// goes to the window below; presses in a region are claimed here, the rest reach QML.
// Without a compositing manager transparent pixels would show black, so the visible
// shape is clipped to the rectangles the content says it draws.
class X11IndicatorPanel final : public QObject, public IndicatorPanel {
    Q_OBJECT
public:
    explicit X11IndicatorPanel(QSize size, QObject* parent = nullptr);
    ~X11IndicatorPanel() override;

    QQuickWindow& window() { return m_window; }
    // Hosts the root item, sized to the window.
    void setContent(QQuickItem* root);
    // The rectangles the content draws (window coordinates); none: the whole window.
    void setDrawnRects(std::optional<QList<QRect>> rects);

    PassthroughContainer& container() override { return m_container; }
    void containerChanged() override;
    void refreshHover() override;
    QRect frame() const override;
    void setFrame(const QRect& frame) override;
    bool isVisible() const override;
    void orderFront() override;
    void orderOut() override;
    void setAcceptsMouse(bool accepts) override;
    void setTakesFocus(bool takes) override;
    std::optional<IndicatorScreen> activeScreen() const override;
    std::optional<IndicatorScreen> panelScreen() const override;
    QPoint cursorPosition() const override;
    // While the server can be watched: the active window comes from its events, and
    // every change of it or of a screen is told.
    bool followsActiveScreen() const override;
    // What activeScreen() answers without the server's events: three round trips.
    std::optional<IndicatorScreen> askActiveScreen() const;

    // The input area last given to the X server, window coordinates.
    QList<QRect> inputShape() const { return m_inputShape; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    xcb_atom_t atom(const char* name) const;
    xcb_window_t windowId() const { return xcb_window_t(m_window.winId()); }
    void writeDesktopHints();
    void requestDesktopHints();
    void applyShapes();
    void shapeFrameInput(const QList<QRect>& input);
    xcb_window_t activeWindow() const;
    // Made on first use: only a panel placed by the active window needs it.
    X11ActiveWindowWatch* activeWindowWatch() const;
    void watchScreen(QScreen* screen);
    void tellActiveScreenChange() const;
    // Whether the panel has the keyboard focus now, by either of the X server's accounts.
    bool holdsFocus() const;

    mutable QHash<QByteArray, xcb_atom_t> m_atoms;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    QQuickWindow m_window;
    QQuickItem* m_content = nullptr;
    PassthroughContainer m_container;
    bool m_acceptsMouse = false;
    std::optional<QList<QRect>> m_drawnRects;
    QList<QRect> m_inputShape;
    xcb_window_t m_previousFocus = 0;
    QRect m_frame;
    mutable std::unique_ptr<X11ActiveWindowWatch> m_activeWindowWatch;
    mutable bool m_activeWindowWatchTried = false;
};

} // namespace quorvik

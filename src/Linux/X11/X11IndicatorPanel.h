#pragma once

#include "Indicator/IndicatorPanel.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQuickWindow>
#include <QRect>
#include <QRegion>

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
// (bounding) shape is clipped to the rectangles the content says it draws; with one
// the window stays whole and translucent, its shadows included. The X server clips a
// window's input to its bounding shape, so where the input area reaches beyond what is
// drawn (the idle bar's target around the bar) an input-only window of the panel's
// own lies over it and hands the pointer to the container.
class X11IndicatorPanel final : public QObject, public IndicatorPanel, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11IndicatorPanel(QSize size, QObject* parent = nullptr);
    ~X11IndicatorPanel() override;

    // Made on first use (or by the first show): the process's first Qt Quick window
    // sets up the scene graph and its OpenGL driver, which a launch need not wait for.
    QQuickWindow& window() { return m_window ? *m_window : makeWindow(); }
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
    // How many times the input shape went to the X server (with the frame's copy).
    int inputShapings() const { return m_inputShapings; }
    // Whether a compositing manager draws the panel's translucent window.
    bool isComposited() const { return m_compositorRunning && m_argbVisual; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xcb_atom_t atom(const char* name) const;
    xcb_window_t windowId() const { return m_window ? xcb_window_t(m_window->winId()) : xcb_window_t(XCB_WINDOW_NONE); }
    QQuickWindow& makeWindow();
    void show();
    void writeDesktopHints();
    void requestDesktopHints();
    void applyShapes();
    void shapeFrameInput(const QList<QRect>& input);
    void watchCompositor();
    void readCompositor();
    // Maps the input-only window over `m_reach` (window coordinates), or withdraws it.
    void placeReach();
    QPointF fromReach(qint16 x, qint16 y) const;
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
    std::unique_ptr<QQuickWindow> m_window;
    // A show asked for before the window was made, carried out on the event loop's
    // next turn.
    bool m_showPending = false;
    QQuickItem* m_content = nullptr;
    PassthroughContainer m_container;
    bool m_acceptsMouse = false;
    std::optional<QList<QRect>> m_drawnRects;
    QList<QRect> m_inputShape;
    // The input shape as last sent: for which window, at which size. None until the
    // window is shaped after its latest map.
    struct ShapedInput {
        xcb_window_t window = 0;
        QSize size;
        QList<QRect> input;
        bool operator==(const ShapedInput&) const = default;
    };
    std::optional<ShapedInput> m_shapedInput;
    int m_inputShapings = 0;
    // The input area beyond the bounding shape, and the input-only window over it.
    QRegion m_reach;
    xcb_window_t m_reachWindow = 0;
    QRect m_reachPlaced;
    bool m_reachHovered = false;
    xcb_atom_t m_compositorSelection = 0;
    quint8 m_xfixesFirstEvent = 0;
    bool m_compositorRunning = false;
    bool m_argbVisual = false;
    bool m_visualKnown = false;
    xcb_window_t m_previousFocus = 0;
    QRect m_frame;
    mutable std::unique_ptr<X11ActiveWindowWatch> m_activeWindowWatch;
    mutable bool m_activeWindowWatchTried = false;
};

} // namespace quorvik

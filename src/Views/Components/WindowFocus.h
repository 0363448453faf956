#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

class WindowFocusAttached;

// The keyboard focus model of one window, made on first use and owned by the window.
// It watches the window's input: a key press puts the window in keyboard mode, a
// pointer press takes it out, so a focus ring shows after Tab and never after a click.
// Tab and Shift+Tab walk the window's stops (items with `activeFocusOnTab`, shown and
// enabled) in item order, depth first, which the QML keeps to reading order, from the
// stop that holds the focus, wrapping at the ends; while a layer holds the window (a
// modal, a confirmation, the settings popover, the walkthrough) they walk only that
// layer's items. A layer that starts holding takes the focus and, when it lets go,
// gives it back to the item that had it; a focus that lands outside it meanwhile (a
// closing menu's) goes back into it. A menu (a popup) that closes without moving the
// focus elsewhere gives it back to where it was before the menu; inside an open menu Tab
// and Shift+Tab move through its items, as Down and Up do. QML reaches it through the attached
// `WindowFocus` of its items (`WindowFocusAttached`). Main thread only.
class WindowFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("WindowFocus is an attached property")
    QML_ATTACHED(quorvik::WindowFocusAttached)
public:
    static WindowFocusAttached* qmlAttachedProperties(QObject* object);
    // The model of `window`, made (and installed on it) the first time it is asked for.
    static WindowFocus* of(QQuickWindow* window);

    bool keyboardMode() const { return m_keyboardMode; }
    // The layer the window's input belongs to now: the last to start holding.
    QQuickItem* topHold() const;

    void hold(WindowFocusAttached* layer);
    // How a layer that lets go gives the focus back to where it was when it started
    // holding: at once, or once the current change (an unload, the window's end) has
    // run its course.
    enum class Restore { now, later };
    void release(WindowFocusAttached* layer, Restore restore = Restore::now);

signals:
    void keyboardModeChanged();
    void holdsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowFocus(QQuickWindow* window);
    void setKeyboardMode(bool on);
    bool moveFocus(bool forward);
    void focusChanged();

    struct Hold {
        QPointer<WindowFocusAttached> layer;
        QPointer<QQuickItem> item;
        QPointer<QQuickItem> returnTo;
    };
    QQuickWindow* m_window;
    QList<Hold> m_holds;
    // The last focus outside the popups (menus), and whether the focus is in one now.
    QPointer<QQuickItem> m_lastOutsidePopup;
    bool m_inPopup = false;
    bool m_keyboardMode = false;
};

// `WindowFocus` on an item:
// - `visual`: the item has the active focus and the window is in keyboard mode (draw
//   the focus ring);
// - `holds`: while true (and the item is in a window) the item's layer holds the window;
// - `blocked`: a layer holds the window that is neither this item, inside it, nor
//   around it: bind `enabled` to its negation and nothing of it takes hover, clicks or focus;
// - `afterChildren`: Tab reaches this stop after the stops it holds (a list after the
//   controls of its header), not before;
// - `activated`: Space, Return or Enter pressed on the focused item (connected only,
//   the key is then the item's);
// - `menuRequested`: the Menu key or Shift+F10 on the focused item (connected only);
// - `takeFocus()`: the item takes the focus as Tab gives it, scrolled into view (a grid's
//   arrow keys moving its current cell).
class WindowFocusAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool visual READ visual NOTIFY visualChanged)
    Q_PROPERTY(bool holds READ holds WRITE setHolds NOTIFY holdsChanged)
    Q_PROPERTY(bool blocked READ blocked NOTIFY blockedChanged)
    Q_PROPERTY(bool afterChildren READ afterChildren WRITE setAfterChildren NOTIFY afterChildrenChanged)
public:
    explicit WindowFocusAttached(QQuickItem* item);
    ~WindowFocusAttached() override;

    QQuickItem* item() const { return m_item; }
    bool visual() const { return m_visual; }
    bool holds() const { return m_holds; }
    void setHolds(bool holds);
    bool blocked() const { return m_blocked; }
    bool afterChildren() const { return m_afterChildren; }
    void setAfterChildren(bool after);
    Q_INVOKABLE void takeFocus();

signals:
    void visualChanged();
    void holdsChanged();
    void blockedChanged();
    void afterChildrenChanged();
    void activated();
    void menuRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachTo(QQuickWindow* window);
    void refresh();

    QPointer<QQuickItem> m_item;
    QPointer<WindowFocus> m_model;
    bool m_visual = false;
    bool m_holds = false;
    bool m_holding = false;
    bool m_blocked = false;
    bool m_afterChildren = false;
};

} // namespace quorvik

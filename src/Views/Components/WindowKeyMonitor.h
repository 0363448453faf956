#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;

namespace quorvik {

// An invisible item that sees the key presses and releases of its own window without
// holding the keyboard focus: while it is in a window it watches the application's key
// events (installed on the application, it sees a press before the window does) and
// hands those of its window to `keyEvent`. It takes no mouse input, so clicks reach
// the items under it.
class WindowKeyMonitor : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit WindowKeyMonitor(QQuickItem* parent = nullptr);
    ~WindowKeyMonitor() override;

    // Whether it is watching key events, which it does exactly while in a window.
    bool isMonitoring() const { return m_monitoredWindow != nullptr; }

protected:
    QQuickWindow* monitoredWindow() const { return m_monitoredWindow; }
    // A press or release in the monitored window; true drops it.
    virtual bool keyEvent(const QKeyEvent& event) = 0;
    // Whether a press in the monitored window that a shortcut of the window would take
    // is delivered as a key press instead (to `keyEvent`); none by default.
    virtual bool overridesShortcut(const QKeyEvent& event);

    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inMonitoredWindow(QObject* watched) const;
    void installMonitor(QQuickWindow* window);
    void removeMonitor();

    QPointer<QQuickWindow> m_monitoredWindow;
};

} // namespace quorvik

#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// An invisible item that reacts to a plain press of Escape in its own window without
// holding the keyboard focus: while it is in a window it watches the application's
// key presses, and for Escape with no Shift, Control, Alt or Super held (and no input
// method composing text in the focused field) it emits `action` and drops the press,
// so nothing else in the window acts on it. When disabled every key passes. It takes
// no mouse input, so clicks reach the items under it.
class EscapeKeyMonitor : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit EscapeKeyMonitor(QQuickItem* parent = nullptr);
    ~EscapeKeyMonitor() override;

    // Whether it is watching key presses, which it does exactly while in a window.
    bool isMonitoring() const { return m_monitoredWindow != nullptr; }

signals:
    void action();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installMonitor(QQuickWindow* window);
    void removeMonitor();
    bool isComposing() const;

    QPointer<QQuickWindow> m_monitoredWindow;
};

} // namespace quorvik

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// Keeps what a flickable has scrolled wholly out of its view out of the accessibility
// tree. Qt reports an item as showing while it lies in the window, so the controls of a
// clipped pane (a settings page in the popover) scrolled away would be read out at places
// outside the pane. Each accessible item under the flickable's content that lies outside
// the view is marked ignored (its attached `Accessible`), which leaves it out of the tree,
// and marked back once any of it shows again. Focus and Tab are not touched: Tab scrolls a
// control into view as it gives it the focus. Main thread only.
class ViewportAccessibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
public:
    explicit ViewportAccessibility(QObject* parent = nullptr);
    ~ViewportAccessibility() override;

    QQuickItem* flickable() const { return m_flickable; }
    void setFlickable(QQuickItem* flickable);

signals:
    void flickableChanged();

private slots:
    void schedule();

private:
    void update();
    void restoreAll();

    QPointer<QQuickItem> m_flickable;
    // The attached `Accessible` objects this marked ignored, to mark back.
    QList<QPointer<QObject>> m_hidden;
    bool m_scheduled = false;
};

} // namespace quorvik

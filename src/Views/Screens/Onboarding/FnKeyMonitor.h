#pragma once

#include "Views/Screens/Onboarding/BindingPreviewModel.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace quorvik {

// An invisible item that tells its preview when fn's stand-in goes down or up in its
// own window, without the keyboard focus: while it is in a window and enabled it watches
// the application's key events. X repeats a held key as release-press pairs marked as
// repeats; those are dropped, so a hold reads as one press. Every event passes on.
class FnKeyMonitor : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvik::BindingPreviewModel* preview READ preview WRITE setPreview NOTIFY previewChanged)
public:
    explicit FnKeyMonitor(QQuickItem* parent = nullptr);
    ~FnKeyMonitor() override;

    BindingPreviewModel* preview() const { return m_preview; }
    void setPreview(BindingPreviewModel* preview);
    bool isMonitoring() const { return m_monitoredWindow != nullptr; }

signals:
    void previewChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installMonitor(QQuickWindow* window);
    void removeMonitor();

    QPointer<BindingPreviewModel> m_preview;
    QPointer<QQuickWindow> m_monitoredWindow;
};

} // namespace quorvik

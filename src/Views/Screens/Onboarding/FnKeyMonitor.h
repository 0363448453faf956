#pragma once

#include "Views/Components/WindowKeyMonitor.h"
#include "Views/Screens/Onboarding/BindingPreviewModel.h"

#include <QPointer>

namespace quorvik {

// Tells its preview when fn's stand-in goes down or up in its own window, without the
// keyboard focus, while enabled. X repeats a held key as release-press pairs marked as
// repeats; those are dropped, so a hold reads as one press. Every event passes on.
class FnKeyMonitor : public quorvik::WindowKeyMonitor {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvik::BindingPreviewModel* preview READ preview WRITE setPreview NOTIFY previewChanged)
public:
    using WindowKeyMonitor::WindowKeyMonitor;

    BindingPreviewModel* preview() const { return m_preview; }
    void setPreview(BindingPreviewModel* preview);

signals:
    void previewChanged();

protected:
    bool keyEvent(const QKeyEvent& event) override;

private:
    QPointer<BindingPreviewModel> m_preview;
};

} // namespace quorvik

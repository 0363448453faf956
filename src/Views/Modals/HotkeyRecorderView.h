#pragma once

#include "Views/Components/WindowKeyMonitor.h"
#include "Views/Modals/RebindModel.h"

#include <QPointer>

namespace quorvik {

// The rebind modal's invisible recorder: hands its window's key presses and releases
// to the model while it records, without the keyboard focus, and keeps the window's
// shortcuts from taking a key it captures (Ctrl+S is recorded, not run).
class HotkeyRecorderView : public quorvik::WindowKeyMonitor {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvik::RebindModel* model READ model WRITE setModel NOTIFY modelChanged)
public:
    using WindowKeyMonitor::WindowKeyMonitor;

    RebindModel* model() const { return m_model; }
    void setModel(RebindModel* model);

signals:
    void modelChanged();

protected:
    bool keyEvent(const QKeyEvent& event) override;
    bool overridesShortcut(const QKeyEvent& event) override;

private:
    QPointer<RebindModel> m_model;
};

} // namespace quorvik

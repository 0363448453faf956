#pragma once

#include "Views/Components/WindowKeyMonitor.h"

#include <QtQml/qqmlregistration.h>

namespace quorvik {

// Reacts to a plain press of Escape in its own window without holding the keyboard
// focus: for Escape with no Shift, Control, Alt or Super held (and no input method
// composing text in the focused field) it emits `action` and drops the press, so
// nothing else in the window acts on it. When disabled every key passes.
class EscapeKeyMonitor : public quorvik::WindowKeyMonitor {
    Q_OBJECT
    QML_ELEMENT
public:
    using WindowKeyMonitor::WindowKeyMonitor;

signals:
    void action();

protected:
    bool keyEvent(const QKeyEvent& event) override;

private:
    bool isComposing() const;
};

} // namespace quorvik

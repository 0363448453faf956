#pragma once

#include "Views/Window/LentCommand.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorvik {

// What the modal forms share: Cancel, Escape and the backdrop close; Save hands the
// form's draft over, then closes, and does nothing while the form is invalid; while
// valid and active (shown, not fading out) the form lends the window its Save
// command. A form calls `formChanged()` whenever its validity may have changed, and
// once its fields are set. Main thread only.
class ModalFormModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    using OnClose = std::function<void()>;

    virtual bool saveDisabled() const = 0;
    virtual QString saveCommandTitle() const = 0;

    // On at first.
    bool active() const { return m_active; }
    void setActive(bool active);

    // The primary button, the Save command (and Return where the form says so).
    Q_INVOKABLE void save();
    Q_INVOKABLE void close();

signals:
    void activeChanged();

protected:
    ModalFormModel(WindowEnvironment environment, OnClose onClose, QObject* parent);
    // Hands the valid form's draft to the caller.
    virtual void handOver() = 0;
    void formChanged();

private:
    OnClose m_onClose;
    bool m_active = true;
    LentCommand m_saveCommand;
};

} // namespace quorvik

/*
 * Runs a form's save and close through the owner's callback and refreshes the window's Save
 * command when the form changes.
 */
#include "Views/Modals/ModalFormModel.h"

#include <QPointer>

namespace quorvik {

// The Save command is not offered here: saveDisabled() is pure virtual until the derived form is
// constructed, so the form makes the first formChanged() call.
ModalFormModel::ModalFormModel(WindowEnvironment environment, OnClose onClose, QObject* parent)
    : QObject(parent)
    , m_onClose(std::move(onClose))
    , m_saveCommand(std::move(environment), AppCommands::Slot::saveItem, this)
{
}

void ModalFormModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    formChanged();
}

void ModalFormModel::save()
{
    if (saveDisabled())
        return;
    // Copied: either step may end this model (closing the modal ends its view).
    const OnClose onClose = m_onClose;
    if (!handOver())
        return;
    if (onClose)
        onClose();
}

void ModalFormModel::close()
{
    const OnClose onClose = m_onClose;
    if (onClose)
        onClose();
}

void ModalFormModel::formChanged()
{
    // Held weakly, so running the command after the form is destroyed does nothing.
    QPointer<ModalFormModel> self(this);
    m_saveCommand.update(m_active && !saveDisabled(), saveCommandTitle(), [self] {
        if (self)
            self->save();
    });
}

} // namespace quorvik

/*
 * Forwards banners, modal requests and command publishing to the window, checking before each call
 * that there is something to forward to. The commands are held by a guarded pointer, so publishing
 * or withdrawing after they are destroyed does nothing.
 */
#include "Views/Window/WindowEnvironment.h"

namespace quorvik {

WindowEnvironment::WindowEnvironment(
    ShowNotification showNotification, PresentModal presentModal, AppCommands* commands)
    : m_showNotification(std::move(showNotification))
    , m_presentModal(std::move(presentModal))
    , m_commands(commands)
{
}

void WindowEnvironment::showNotification(const AppNotification& notification, AppNotificationCenter::Undo undo) const
{
    // The undo is moved only in the handler's branch, so the other one can still call gone.
    if (m_showNotification)
        m_showNotification(notification, std::move(undo));
    else if (undo.gone)
        undo.gone();
}

void WindowEnvironment::presentModal(const std::optional<ModalKind>& modal) const
{
    if (m_presentModal)
        m_presentModal(modal);
}

void WindowEnvironment::publish(AppCommands::Slot slot, AppCommandAction action, QObject* owner) const
{
    if (m_commands)
        m_commands->publish(slot, std::move(action), owner);
}

void WindowEnvironment::withdraw(AppCommands::Slot slot, const QObject* owner) const
{
    if (m_commands)
        m_commands->withdraw(slot, owner);
}

} // namespace quorvik

#pragma once

#include "Views/Components/AppNotification.h"
#include "Views/Components/AppNotificationCenter.h"
#include "Views/Window/AppCommands.h"
#include "Views/Window/ModalKind.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace quorvik {

// What a window gives the view models it builds: a way to show a banner, to raise or
// close the window's one modal, and the window's borrowed commands. A model built
// outside a window gets the empty environment, where all three do nothing.
class WindowEnvironment {
public:
    using ShowNotification = std::function<void(const AppNotification&, AppNotificationCenter::Undo undo)>;
    // A kind shows that modal in place of the one shown; none closes it.
    using PresentModal = std::function<void(const std::optional<ModalKind>& modal)>;

    WindowEnvironment() = default;
    WindowEnvironment(ShowNotification showNotification, PresentModal presentModal, AppCommands* commands);

    // Outside a window nothing shows, so nothing can be undone: `gone` runs at once.
    void showNotification(const AppNotification& notification, AppNotificationCenter::Undo undo = {}) const;
    void presentModal(const std::optional<ModalKind>& modal) const;
    void closeModal() const { presentModal(std::nullopt); }
    // Publishes a command for as long as `owner` lives (or until withdrawn).
    void publish(AppCommands::Slot slot, AppCommandAction action, QObject* owner) const;
    void withdraw(AppCommands::Slot slot, const QObject* owner) const;
    AppCommands* commands() const { return m_commands; }

private:
    ShowNotification m_showNotification;
    PresentModal m_presentModal;
    QPointer<AppCommands> m_commands;
};

} // namespace quorvik

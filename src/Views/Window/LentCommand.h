#pragma once

#include "Views/Window/WindowEnvironment.h"

#include <QString>

#include <functional>

namespace quorvik {

// One command a model lends the window while a condition of its own holds (a valid
// form, a page in front): published when the condition turns true, withdrawn when it
// turns false, and withdrawn by the window when the owner goes.
class LentCommand {
public:
    // Lends nothing until replaced by a built one.
    LentCommand() = default;
    LentCommand(WindowEnvironment environment, AppCommands::Slot slot, QObject* owner)
        : m_environment(std::move(environment))
        , m_slot(slot)
        , m_owner(owner)
    {
    }

    void update(bool wanted, const QString& title, const std::function<void()>& perform)
    {
        if (wanted == m_published)
            return;
        m_published = wanted;
        if (wanted)
            m_environment.publish(m_slot, { title, perform }, m_owner);
        else
            m_environment.withdraw(m_slot, m_owner);
    }
    bool isPublished() const { return m_published; }

private:
    WindowEnvironment m_environment;
    AppCommands::Slot m_slot {};
    QObject* m_owner = nullptr;
    bool m_published = false;
};

} // namespace quorvik

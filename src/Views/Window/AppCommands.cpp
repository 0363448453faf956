/*
 * Keeps one optional publication per slot and runs it on request. publish() fills a slot and ties
 * it to its owner's destroyed signal; withdraw(), called by hand or by that signal, empties it
 * through clear(). Both emit `changed`, so QML reads titles and enabled states again. The perform
 * functions end in run(), except where New falls back to the main window or a sidebar step moves a
 * text cursor.
 */
#include "Views/Window/AppCommands.h"

#include <QVariant>

namespace quorvik {

AppCommands::AppCommands(std::function<void()> openMainWindow, QObject* parent)
    : QObject(parent)
    , m_openMainWindow(std::move(openMainWindow))
{
}

AppCommands::~AppCommands()
{
    // QObject's destructor would drop these connections only after m_slots is gone; an owner dying
    // in between would call withdraw() on destroyed members.
    for (auto& publication : m_slots)
        if (publication)
            disconnect(publication->ownerGone);
}

void AppCommands::publish(Slot slot, AppCommandAction action, QObject* owner)
{
    auto& publication = m_slots[static_cast<int>(slot)];
    // Without this, an owner publishing twice in a slot would leave its first connection behind.
    if (publication)
        disconnect(publication->ownerGone);
    QMetaObject::Connection gone;
    // With a null owner nothing withdraws the action automatically; it stays until replaced or
    // withdrawn with a null owner.
    if (owner)
        gone = connect(owner, &QObject::destroyed, this, [this, slot, owner] { withdraw(slot, owner); });
    publication = Publication { std::move(action), owner, gone };
    emit changed();
}

void AppCommands::withdraw(Slot slot, const QObject* owner)
{
    auto& publication = m_slots[static_cast<int>(slot)];
    // The owner may be half destroyed here, so only its address is compared.
    if (publication && publication->owner == owner)
        clear(slot);
}

// The slot must hold a publication; withdraw() checks that first.
void AppCommands::clear(Slot slot)
{
    auto& publication = m_slots[static_cast<int>(slot)];
    disconnect(publication->ownerGone);
    publication.reset();
    emit changed();
}

std::optional<AppCommandAction> AppCommands::published(Slot slot) const
{
    const auto& publication = m_slots[static_cast<int>(slot)];
    if (!publication)
        return std::nullopt;
    return publication->action;
}

QString AppCommands::newItemTitle() const
{
    const auto action = published(Slot::newItem);
    return action ? action->title : QStringLiteral("New Window");
}

QString AppCommands::saveItemTitle() const
{
    const auto action = published(Slot::saveItem);
    return action ? action->title : QStringLiteral("Save");
}

QString AppCommands::findTitle() const
{
    const auto action = published(Slot::find);
    return action ? action->title : QStringLiteral("Find…");
}

void AppCommands::run(Slot slot)
{
    // A copy: the action may withdraw its own publication.
    const auto action = published(slot);
    // Calling an empty std::function would throw.
    if (action && action->perform)
        action->perform();
}

void AppCommands::performNewItem()
{
    // A published action without a function still counts, so New then does nothing.
    if (isPublished(Slot::newItem))
        run(Slot::newItem);
    else if (m_openMainWindow)
        m_openMainWindow();
}

void AppCommands::performSaveItem()
{
    run(Slot::saveItem);
}

void AppCommands::performFind()
{
    run(Slot::find);
}

bool AppCommands::isEditingText(const QObject* focusItem)
{
    if (!focusItem)
        return false;
    // Matching by class name also accepts derived types, such as the Controls' TextField.
    const bool textInput = focusItem->inherits("QQuickTextInput");
    const bool textEdit = focusItem->inherits("QQuickTextEdit");
    if (!textInput && !textEdit)
        return false;
    return focusItem->property("enabled").toBool() && !focusItem->property("readOnly").toBool();
}

void AppCommands::performSidebarStep(Slot slot, QObject* focusItem)
{
    // QML can pass any slot, and only these two have a direction.
    if (slot != Slot::previousSidebar && slot != Slot::nextSidebar)
        return;
    if (isEditingText(focusItem)) {
        const int end = focusItem->property("length").toInt();
        focusItem->setProperty("cursorPosition", slot == Slot::previousSidebar ? 0 : end);
        return;
    }
    run(slot);
}

} // namespace quorvik

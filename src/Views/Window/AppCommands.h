#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>

namespace quorvik {

// A command a screen lends the window while it is shown: the title the command reads
// and what it does.
struct AppCommandAction {
    QString title;
    std::function<void()> perform;
};

// The window's five borrowed commands (New, Save, Find, Previous and Next Sidebar
// Item). A screen or modal publishes its action in a slot while it is shown; the
// publication withdraws itself when its owner goes. The window's shortcuts read the
// slots; New falls back to opening the main window, the others do nothing while
// nothing is published. Main thread only.
class AppCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    Q_PROPERTY(QString newItemTitle READ newItemTitle NOTIFY changed)
    Q_PROPERTY(QString saveItemTitle READ saveItemTitle NOTIFY changed)
    Q_PROPERTY(bool saveItemEnabled READ saveItemEnabled NOTIFY changed)
    Q_PROPERTY(QString findTitle READ findTitle NOTIFY changed)
    Q_PROPERTY(bool findEnabled READ findEnabled NOTIFY changed)
    Q_PROPERTY(bool previousSidebarEnabled READ previousSidebarEnabled NOTIFY changed)
    Q_PROPERTY(bool nextSidebarEnabled READ nextSidebarEnabled NOTIFY changed)
public:
    enum class Slot { newItem, saveItem, find, previousSidebar, nextSidebar };
    Q_ENUM(Slot)

    // `openMainWindow` is New's action while no screen publishes one.
    explicit AppCommands(std::function<void()> openMainWindow = {}, QObject* parent = nullptr);
    ~AppCommands() override;

    // Replaces whatever the slot held; lasts until `owner` is destroyed or withdraws it.
    void publish(Slot slot, AppCommandAction action, QObject* owner);
    // Withdraws the slot's publication when `owner` made it; another owner's stays.
    void withdraw(Slot slot, const QObject* owner);
    std::optional<AppCommandAction> published(Slot slot) const;

    QString newItemTitle() const;
    QString saveItemTitle() const;
    bool saveItemEnabled() const { return isPublished(Slot::saveItem); }
    QString findTitle() const;
    bool findEnabled() const { return isPublished(Slot::find); }
    bool previousSidebarEnabled() const { return isPublished(Slot::previousSidebar); }
    bool nextSidebarEnabled() const { return isPublished(Slot::nextSidebar); }

    Q_INVOKABLE void performNewItem();
    Q_INVOKABLE void performSaveItem();
    // With no find panel of its own, the window finds only through a published command.
    Q_INVOKABLE void performFind();
    // Ctrl+Up and Ctrl+Down: inside editable text they move the cursor to the start or
    // the end; elsewhere the published sidebar command runs. `focusItem` is the window's
    // active focus item (may be null).
    Q_INVOKABLE void performSidebarStep(quorvik::AppCommands::Slot slot, QObject* focusItem);
    Q_INVOKABLE void performPreviousSidebar(QObject* focusItem)
    {
        performSidebarStep(Slot::previousSidebar, focusItem);
    }
    Q_INVOKABLE void performNextSidebar(QObject* focusItem) { performSidebarStep(Slot::nextSidebar, focusItem); }

    // Whether `focusItem` is a text input or edit that can be typed into.
    static bool isEditingText(const QObject* focusItem);

signals:
    void changed();

private:
    struct Publication {
        AppCommandAction action;
        const QObject* owner; // compared only, never dereferenced
        QMetaObject::Connection ownerGone;
    };

    bool isPublished(Slot slot) const { return m_slots[static_cast<int>(slot)].has_value(); }
    void clear(Slot slot);
    void run(Slot slot);

    std::function<void()> m_openMainWindow;
    std::array<std::optional<Publication>, 5> m_slots;
};

} // namespace quorvik

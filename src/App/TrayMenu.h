#pragma once

#include "App/TrayMenuModel.h"

#include <QMenu>
#include <QObject>

#include <memory>
#include <vector>

namespace quorvik {

class ServiceContainer;

// Keeps the tray's QMenu equal to the menu model of the services it observes (the
// signed-in user, the dictation history) and carries out the chosen item.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pasteModifierWait { 150 };

    // `container` and `menu` must outlive the tray menu.
    TrayMenu(ServiceContainer& container, QMenu& menu, QObject* parent = nullptr);

    const TrayMenuModel& model() const { return m_model; }

private:
    void scheduleRebuild();
    void rebuild();
    void fill(QMenu& menu, const QList<TrayMenuModel::Entry>& entries);
    void perform(const TrayMenuModel::Entry& entry);
    void openSettings();

    ServiceContainer& m_container;
    QMenu& m_menu;
    TrayMenuModel m_model;
    std::vector<std::unique_ptr<QMenu>> m_submenus; // QMenu::clear() leaves them
    bool m_rebuildScheduled = false;
};

} // namespace quorvik

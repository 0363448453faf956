#include "App/TrayMenu.h"

#include "App/ServiceContainer.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/NotificationCenter.h"
#include "Utilities/TextUnits.h"

#include <QCoreApplication>

namespace quorvik {

TrayMenu::TrayMenu(ServiceContainer& container, QMenu& menu, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_menu(menu)
{
    connect(&m_container.auth(), &AuthService::userChanged, this, &TrayMenu::scheduleRebuild);
    connect(&m_container.clipboardHistory(), &ClipboardHistory::entriesChanged, this, &TrayMenu::scheduleRebuild);
    rebuild();
}

void TrayMenu::scheduleRebuild()
{
    // Later, never inside the signal: a change can come from an item's own action
    // (signing out), and rebuilding deletes that item.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QMetaObject::invokeMethod(this, &TrayMenu::rebuild, Qt::QueuedConnection);
}

void TrayMenu::rebuild()
{
    m_rebuildScheduled = false;
    TrayMenuModel model = TrayMenuModel::build({ m_container.auth().user(), m_container.clipboardHistory().entries() });
    if (!m_menu.actions().isEmpty() && model.entries == m_model.entries)
        return;
    m_model = std::move(model);
    m_menu.clear();
    m_submenus.clear();
    fill(m_menu, m_model.entries);
}

void TrayMenu::fill(QMenu& menu, const QList<TrayMenuModel::Entry>& entries)
{
    for (const TrayMenuModel::Entry& entry : entries) {
        switch (entry.kind) {
        case TrayMenuModel::Entry::Kind::separator:
            menu.addSeparator();
            break;
        case TrayMenuModel::Entry::Kind::submenu: {
            auto owned = std::make_unique<QMenu>(entry.title, &menu);
            QMenu* sub = owned.get();
            m_submenus.push_back(std::move(owned));
            menu.addMenu(sub);
            sub->setObjectName(entry.objectName);
            sub->menuAction()->setObjectName(entry.objectName);
            fill(*sub, entry.children);
            break;
        }
        case TrayMenuModel::Entry::Kind::item: {
            QAction* action = menu.addAction(entry.title);
            action->setObjectName(entry.objectName);
            action->setEnabled(entry.enabled);
            connect(action, &QAction::triggered, this, [this, entry] { perform(entry); });
            break;
        }
        }
    }
}

void TrayMenu::perform(const TrayMenuModel::Entry& entry)
{
    switch (entry.action) {
    case TrayMenuModel::Action::none:
        break;
    case TrayMenuModel::Action::pasteTranscription:
        // The whole text, not the shortened title; nothing for a blank entry. What
        // the paste achieved is not reported from here.
        if (!TextUnits::trimWhitespaceAndNewlines(entry.text).isEmpty()) {
            fireAndForget(m_container.pasteService().pasteWithOutcome(
                entry.text, std::nullopt, false, std::nullopt, pasteModifierWait));
        }
        break;
    case TrayMenuModel::Action::clearHistory:
    case TrayMenuModel::Action::settings:
        openSettings();
        break;
    case TrayMenuModel::Action::onboarding:
        QuorvikAppDelegate::openRoute(QStringLiteral("onboarding"));
        break;
    case TrayMenuModel::Action::signOut:
        fireAndForget(m_container.auth().signOut());
        break;
    case TrayMenuModel::Action::quit:
        QCoreApplication::quit();
        break;
    }
}

void TrayMenu::openSettings()
{
    if (MainWindowHost* host = QuorvikAppDelegate::host())
        host->activateApplication();
    QuorvikAppDelegate::openMainWindow();
    // The window opens its settings on the General tab.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(QuorvikAppDelegate::openMainWindowGeneral));
}

} // namespace quorvik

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
    connect(&m_container.pipeline(), &RecordingPipeline::stateChanged, this, &TrayMenu::scheduleRebuild);
    connect(
        &m_container.pendingTranscriptions(), &PendingTranscriptions::itemsChanged, this, &TrayMenu::scheduleRebuild);
    connect(&m_container.hotkeyService(), &HotkeyService::recordBindingChanged, this, &TrayMenu::scheduleRebuild);
    connect(&m_container.hotkeyService(), &HotkeyService::rewriteBindingChanged, this, &TrayMenu::scheduleRebuild);
    connect(&m_container.hotkeyService(), &HotkeyService::recordRefusalChanged, this, &TrayMenu::scheduleRebuild);
    // Its items depend on the account: they are made as soon as the saved session is
    // read (on the event loop's first turn, after the icon shows), before the icon can
    // hand the menu a click. The menu has no item yet that the rebuild could delete.
    if (m_container.auth().isSessionRestored())
        rebuild();
    else
        connect(&m_container.auth(), &AuthService::savedSessionRestored, this, &TrayMenu::rebuild,
            Qt::SingleShotConnection);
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
    TrayMenuModel::Inputs inputs;
    inputs.user = m_container.auth().user();
    inputs.history = m_container.clipboardHistory().entries();
    inputs.signedIn = m_container.auth().isSignedIn();
    inputs.pipelineState = m_container.pipeline().state();
    inputs.recordBinding = m_container.hotkeyService().recordBinding();
    inputs.recordRefusal = m_container.hotkeyService().recordRefusal();
    inputs.rewriteBinding = m_container.hotkeyService().rewriteBinding();
    inputs.pending = m_container.pendingTranscriptions().items();
    TrayMenuModel model = TrayMenuModel::build(inputs);
    if (!m_menu.actions().isEmpty() && model.entries == m_model.entries)
        return;
    m_model = std::move(model);
    // The new items go in before the old ones leave: an open menu emptied even for a
    // moment is unmapped by Qt (a window of no size), which ends its keyboard grab, and
    // Qt then closes every popup as the program loses the focus.
    const QList<QAction*> previous = m_menu.actions();
    const std::vector<std::unique_ptr<QMenu>> previousSubmenus = std::exchange(m_submenus, {});
    fill(m_menu, m_model.entries);
    for (QAction* action : previous) {
        m_menu.removeAction(action);
        if (action->parent() == &m_menu)
            delete action;
    }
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
    case TrayMenuModel::Action::openWindow:
        QuorvikAppDelegate::openMainWindow();
        break;
    case TrayMenuModel::Action::toggleRecord:
        // Signed in at the moment it is chosen: the menu may be older than a sign-out.
        // The same as a toggle-mode press of the record key.
        if (m_container.auth().isSignedIn())
            fireAndForget(m_container.pipeline().toggleRecord());
        break;
    case TrayMenuModel::Action::rewriteSelection:
        if (m_container.auth().isSignedIn())
            fireAndForget(m_container.pipeline().rewriteSelection(RewriteStyle::natural));
        break;
    case TrayMenuModel::Action::retryPending: {
        // That one capture; the run itself refuses when signed out or busy.
        const QUuid id = QUuid::fromString(entry.text);
        if (!id.isNull()) {
            const std::optional<QSet<QUuid>> ids = QSet<QUuid> { id };
            fireAndForget(m_container.pipeline().retryPending(ids));
        }
        break;
    }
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

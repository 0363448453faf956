/*
 * Connects the Ask screen to the shortcut service and the history. Both ways of construction end
 * in start(), which creates the list model and the connections the other methods rely on. The
 * chosen id is kept apart from the detail model, and updateDetail() brings the two in line after
 * each choice and each change of the history. Deletion and clearing run as detached coroutines,
 * whose results come back through the history's signal.
 */
#include "Views/Screens/Ask/AskScreenModel.h"

#include "Hotkeys/HotkeyService.h"
#include "Stores/AskHistory.h"
#include "Utilities/FireAndForget.h"
#include "Views/Screens/Ask/AskScreenContent.h"

namespace quorvik {

namespace {

// Both parameters are taken by value, so the coroutine keeps its own copies, and the QPointer
// turns null if the history is destroyed.
QCoro::Task<> deleteAskEntry(QPointer<AskHistory> history, QUuid id)
{
    if (!history)
        co_return;
    auto deleting = history->deleteEntry(id);
    co_await deleting;
}

QCoro::Task<> clearAskHistory(QPointer<AskHistory> history)
{
    if (!history)
        co_return;
    auto clearing = history->clearAll();
    co_await clearing;
}

} // namespace

AskScreenModel::AskScreenModel(QObject* parent)
    : ScreenModel(parent)
{
}

AskScreenModel::AskScreenModel(Services services, QObject* parent)
    : ScreenModel(parent)
{
    start(std::move(services));
}

// Leaves `now` unset, so the list model gets an empty function.
void AskScreenModel::build(const WindowServices& window)
{
    const quorvik::Services& app = window.services();
    Services services;
    services.hotkeys = app.hotkeys;
    services.history = app.askHistory;
    services.executor = app.actionExecutor;
    services.pasteboard = app.pasteboard;
    services.makeTimer = app.makeTimer;
    start(std::move(services));
}

void AskScreenModel::start(Services services)
{
    m_services = std::move(services);
    // Reads m_services because the parameter has been moved from. The list is a child of this
    // object and is deleted with it.
    m_list = new AskHistoryListModel(m_services.history, m_services.now, this);
    if (m_services.hotkeys)
        connect(m_services.hotkeys, &HotkeyService::askBindingChanged, this, &AskScreenModel::bindingChanged);
    if (m_services.history)
        connect(m_services.history, &AskHistory::entriesChanged, this, &AskScreenModel::updateDetail);
}

AskScreenModel::~AskScreenModel() = default;

HotkeyBinding AskScreenModel::askBinding() const
{
    return m_services.hotkeys ? m_services.hotkeys->askBinding() : HotkeyService::defaultAskBinding;
}

QList<AskScreenContent::FlowStep> AskScreenModel::flowSteps() const
{
    return AskScreenContent::flowSteps(askBinding());
}

QList<AskScreenContent::Example> AskScreenModel::quickAnswers() const
{
    return AskScreenContent::quickAnswerExamples();
}

QList<AskScreenContent::Example> AskScreenModel::safeActions() const
{
    return AskScreenContent::safeActionExamples();
}

void AskScreenModel::openEntry(const QString& id)
{
    const QUuid uuid(id);
    // A malformed string parses to a null id and is ignored, leaving the open entry as it is.
    if (uuid.isNull())
        return;
    m_selected = uuid;
    updateDetail();
}

void AskScreenModel::back()
{
    m_selected.reset();
    updateDetail();
}

void AskScreenModel::deleteOpenEntry()
{
    if (!m_detail)
        return;
    // The id is copied first, because updateDetail() lets go of the detail it is read from. The
    // choice is reset before the deletion starts, so later history changes cannot reopen the
    // entry.
    const QUuid id = m_detail->entry().id;
    m_selected.reset();
    updateDetail();
    fireAndForget(deleteAskEntry(m_services.history, id));
}

void AskScreenModel::requestClear()
{
    if (m_list->count() > 0)
        setConfirmingClear(true);
}

void AskScreenModel::confirmClear()
{
    // Clears only while the question is open, so a second confirmation does nothing.
    if (!m_confirmingClear)
        return;
    setConfirmingClear(false);
    fireAndForget(clearAskHistory(m_services.history));
}

void AskScreenModel::cancelClear()
{
    setConfirmingClear(false);
}

void AskScreenModel::setConfirmingClear(bool confirming)
{
    if (m_confirmingClear == confirming)
        return;
    m_confirmingClear = confirming;
    emit confirmingClearChanged();
}

// The open entry is looked up in the history's current list each time it changes: an
// entry that left it (deleted, cleared, another user's history) closes the detail, and
// the id stays chosen in case it is listed again.
void AskScreenModel::updateDetail()
{
    std::optional<AskHistoryEntry> shown;
    if (m_selected && m_services.history) {
        for (const AskHistoryEntry& entry : m_services.history->entries()) {
            if (entry.id == *m_selected) {
                shown = entry;
                break;
            }
        }
    }
    // The same model takes the new entry, whether it was updated or another one was opened. The
    // pointer stays equal, so detailChanged is not emitted.
    if (shown && m_detail) {
        m_detail->setEntry(*shown);
        return;
    }
    if (!shown && !m_detail)
        return;
    // Deleted later rather than at once, as the view may still be using it; m_detail is replaced
    // before the signal, so readers get the new value.
    if (m_detail)
        m_detail->deleteLater();
    m_detail = shown
        ? new AskHistoryDetailModel(*shown, m_services.pasteboard, m_services.executor, m_services.makeTimer, this)
        : nullptr;
    emit detailChanged();
}

} // namespace quorvik

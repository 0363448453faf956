/*
 * Connects the history store with the list, the search and the detail pane of one screen. Store
 * changes and new queries run through refilter() and then selectionChanged(), in that order,
 * because the entry to display is looked up among the filtered rows. m_selectedID is the pinned
 * choice and m_shownID the entry the pane stands for; when the entry to display no longer equals
 * m_shownID, the old detail is dropped and the view asks makeDetail() for another. Edit models are
 * shared between panes of the same entry, counted in m_editHolders, and stay while a save runs.
 */
#include "Views/Screens/History/HistoryScreenModel.h"

#include "Config/AppConstants.h"

#include "Paste/FrontmostApp.h"
#include "Stores/ClipboardHistory.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/TextUnits.h"

#include <QQmlEngine>

namespace quorvik {

namespace {

const QString unknownApp = QStringLiteral("Unknown app");

} // namespace

// Leaves the model without services and rows until build() reaches start().
HistoryScreenModel::HistoryScreenModel(QObject* parent)
    : ScreenModel(parent)
{
}

HistoryScreenModel::HistoryScreenModel(Services services, WindowEnvironment environment, QObject* parent)
    : ScreenModel(parent)
{
    start(std::move(services), std::move(environment));
}

void HistoryScreenModel::build(const WindowServices& window)
{
    if (!window.historyAvailable())
        return;
    // Qualified, because plain `Services` names this class's own nested type here.
    const quorvik::Services& app = window.services();
    Services services;
    services.history = app.history;
    services.learning = app.learning;
    services.vocabulary = app.vocabulary;
    services.defaults = app.defaults;
    services.workspace = app.workspace;
    services.pasteboard = app.pasteboard;
    services.onTranscribe = app.onTranscribe;
    services.supportEmail = app.supportEmail.value_or(AppConstants::supportEmail());
    services.now = app.historyNow;
    start(std::move(services), window.environment());
}

// The order matters: the rows' name callback reads m_services, refreshAppNames() notifies m_rows,
// and the first refilter() fills the list from the store.
void HistoryScreenModel::start(Services services, WindowEnvironment environment)
{
    m_services = std::move(services);
    m_environment = std::move(environment);
    m_rows = new HistoryRowsModel([this](const ClipboardEntry& e) { return appName(e); }, m_services.now, this);
    Q_ASSERT(m_services.history && m_services.learning && m_services.vocabulary && m_services.defaults);
    connect(m_services.history, &ClipboardHistory::entriesChanged, this, &HistoryScreenModel::historyChanged);
    connect(m_services.history, &ClipboardHistory::audioEntryIDsChanged, this, &HistoryScreenModel::audioChanged);
    refreshAppNames();
    // The unfolded text is kept beside the folded one so that historyChanged() can tell whether an
    // entry was edited.
    for (const ClipboardEntry& e : m_services.history->entries())
        m_folded.insert(e.id, { e.text, e.text.toCaseFolded() });
    refilter(true);
    // Pinned by id, so dictations arriving while the screen is shown do not move it.
    const QList<ClipboardEntry> entries = m_services.history->entries();
    if (!entries.isEmpty())
        m_selectedID = entries.first().id;
    // Set directly and not through selectionChanged(), so the first entry is not announced as a
    // change of the displayed one.
    m_shownID = entries.isEmpty() ? std::nullopt : std::optional(entries.first().id);
    m_rows->setHighlighted(highlighted());
}

HistoryScreenModel::~HistoryScreenModel()
{
    // The panes may outlive the screen by a moment; they must not reach back.
    for (HistoryEditModel* model : std::as_const(m_editModels))
        model->disconnect(this);
}

void HistoryScreenModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    // Going from "mail" to "mail " changes the field but not the applied query, so the list is not
    // reset and keeps its place.
    const QString applied = TextUnits::trimWhitespaceAndNewlines(query).toCaseFolded();
    if (applied == m_appliedQuery)
        return;
    refilter(true);
    selectionChanged();
}

QString HistoryScreenModel::totalLine() const
{
    return QString::number(m_services.history->entries().size()) + QStringLiteral(" total");
}

QString HistoryScreenModel::filteredLine() const
{
    return QStringLiteral("filtered \u00B7 ") + QString::number(filtered().size());
}

QString HistoryScreenModel::footerText() const
{
    const qsizetype count = filtered().size();
    return QString::number(count) + (count == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
}

bool HistoryScreenModel::clearEnabled() const
{
    return !m_services.history->entries().isEmpty();
}

// Falls back to the first row when nothing is pinned or the pinned entry is filtered out. The pin
// itself stays, so that entry is displayed again once the query lets it through.
std::optional<ClipboardEntry> HistoryScreenModel::displayed() const
{
    const QList<ClipboardEntry>& list = filtered();
    if (list.isEmpty())
        return std::nullopt;
    if (m_selectedID)
        for (const ClipboardEntry& e : list)
            if (e.id == *m_selectedID)
                return e;
    return list.first();
}

// Returns the pinned id even when the filter hides it. With A pinned and only B and C listed,
// displayed() gives B, but no row is drawn as selected.
std::optional<QUuid> HistoryScreenModel::highlighted() const
{
    if (m_selectedID)
        return m_selectedID;
    if (filtered().isEmpty())
        return std::nullopt;
    return filtered().first().id;
}

QString HistoryScreenModel::displayedIDText() const
{
    return m_shownID ? m_shownID->toString(QUuid::WithoutBraces) : QString();
}

void HistoryScreenModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    // Commands belong to the active screen: they are published on becoming active and withdrawn on
    // leaving.
    updateCommands();
}

QString HistoryScreenModel::appName(const ClipboardEntry& entry) const
{
    if (!entry.sourceBundleID)
        return unknownApp;
    return appName(*entry.sourceBundleID);
}

// A name that is not cached is resolved on each call; refreshAppNames() does the caching and
// relies on this path for ids it has not met yet.
QString HistoryScreenModel::appName(const QString& appID) const
{
    const auto cached = m_appNames.constFind(appID);
    if (cached != m_appNames.cend())
        return *cached;
    return m_services.workspace ? FrontmostApp::appName(*m_services.workspace, appID) : FrontmostApp::nameFromID(appID);
}

// Adds names and never drops any, so an application is looked up once in the life of this model,
// however many entries come from it.
void HistoryScreenModel::refreshAppNames()
{
    bool added = false;
    for (const ClipboardEntry& e : m_services.history->entries()) {
        if (!e.sourceBundleID || m_appNames.contains(*e.sourceBundleID))
            continue;
        const QString name = appName(*e.sourceBundleID);
        m_appNames.insert(*e.sourceBundleID, name);
        m_foldedAppNames.insert(*e.sourceBundleID, name.toCaseFolded());
        added = true;
    }
    if (added)
        m_rows->namesChanged();
}

// Matches on the text or on the application name. `foldedQuery` must already be case-folded, since
// it is compared as it stands with folded strings: "MAIL" has to arrive as "mail" to find
// "E-mail".
bool HistoryScreenModel::matches(const ClipboardEntry& entry, const QString& foldedQuery) const
{
    const auto folded = m_folded.constFind(entry.id);
    if (folded != m_folded.cend() ? folded->folded.contains(foldedQuery)
                                  : entry.text.contains(foldedQuery, Qt::CaseInsensitive))
        return true;
    // An entry without an application is found by the label it is shown with, so "unknown" lists
    // it.
    if (!entry.sourceBundleID)
        return unknownApp.toCaseFolded().contains(foldedQuery);
    const auto name = m_foldedAppNames.constFind(*entry.sourceBundleID);
    return name != m_foldedAppNames.cend() ? name->contains(foldedQuery)
                                           : appName(entry).contains(foldedQuery, Qt::CaseInsensitive);
}

// Rebuilds the rows from the store and the current query. A new query passes `reset` as true; a
// change in the store passes false, so that rows present before and after can stay. The highlight
// is not updated here: callers do that next.
void HistoryScreenModel::refilter(bool reset)
{
    m_appliedQuery = TextUnits::trimWhitespaceAndNewlines(m_query).toCaseFolded();
    const QList<ClipboardEntry> entries = m_services.history->entries();
    QList<ClipboardEntry> shown;
    if (m_appliedQuery.isEmpty()) {
        shown = entries;
    } else {
        for (const ClipboardEntry& e : entries)
            if (matches(e, m_appliedQuery))
                shown.append(e);
    }
    m_rows->update(std::move(shown), reset);
    emit listChanged();
}

void HistoryScreenModel::historyChanged()
{
    // Names come first, because refilter() searches the folded names.
    refreshAppNames();
    // Each entry's text is folded once, when it first comes or when it changed.
    QHash<QUuid, Folded> folded;
    const QList<ClipboardEntry> entries = m_services.history->entries();
    folded.reserve(entries.size());
    for (const ClipboardEntry& e : entries) {
        const auto known = m_folded.constFind(e.id);
        if (known != m_folded.cend() && known->text == e.text)
            folded.insert(e.id, *known);
        else
            folded.insert(e.id, { e.text, e.text.toCaseFolded() });
    }
    // Replacing the whole hash also drops the texts of entries that have left the history.
    m_folded = std::move(folded);
    refilter(false);
    selectionChanged();
}

void HistoryScreenModel::audioChanged()
{
    // Only the audio flag is new; the pane gets its own entry back unchanged.
    if (m_detail && m_shownID)
        m_detail->setEntry(m_detail->entry(), m_services.history->audioEntryIDs().contains(*m_shownID));
}

// Brings the highlight, the pane and the commands into line with the pin and the filtered rows. If
// the displayed entry is still the same, its pane stays and just takes the new values, so an edit
// under way there goes on.
void HistoryScreenModel::selectionChanged()
{
    m_rows->setHighlighted(highlighted());
    const std::optional<ClipboardEntry> shown = displayed();
    const std::optional<QUuid> shownID = shown ? std::optional(shown->id) : std::nullopt;
    if (shownID != m_shownID) {
        m_shownID = shownID;
        // The pane of the earlier entry goes; the view builds the new one.
        m_detail = nullptr;
        // Runs after m_detail is cleared, so a save command offered for the earlier entry is
        // withdrawn before the view reacts.
        updateCommands();
        emit displayedChanged();
        return;
    }
    if (m_detail && shown)
        m_detail->setEntry(*shown, m_services.history->audioEntryIDs().contains(shown->id));
}

void HistoryScreenModel::select(const QString& entryID)
{
    // A string that is not a UUID parses to a null id and is ignored. An id without a row is
    // accepted, and displayed() then falls back to the first row.
    const QUuid id(entryID);
    if (id.isNull())
        return;
    m_selectedID = id;
    selectionChanged();
}

void HistoryScreenModel::selectRow(int row)
{
    if (row < 0 || row >= filtered().size())
        return;
    m_selectedID = filtered().at(row).id;
    selectionChanged();
}

void HistoryScreenModel::deleteEntry(const QUuid& id)
{
    fireAndForget(deleteTask(QPointer(this), QPointer(m_services.history), m_environment, { id }, false));
    // Only deleting the pinned entry gives up the pin; with another entry deleted, the pane stays
    // where it is.
    if (m_selectedID == id) {
        m_selectedID.reset();
        selectionChanged();
    }
}

// Takes the ids of the whole history, whatever the filter shows. An entry arriving after this
// point is not in the list and so is not deleted with it.
void HistoryScreenModel::clearAll()
{
    QList<QUuid> ids;
    const QList<ClipboardEntry> entries = m_services.history->entries();
    ids.reserve(entries.size());
    for (const ClipboardEntry& e : entries)
        ids.append(e.id);
    fireAndForget(deleteTask(QPointer(this), QPointer(m_services.history), m_environment, std::move(ids), true));
}

QString HistoryScreenModel::deletedNotice(qsizetype count)
{
    return QString::number(count)
        + (count == 1 ? QStringLiteral(" entry deleted") : QStringLiteral(" entries deleted"));
}

// Works only through its parameters, so the deletion and its notice with Undo go on even when the
// screen model has gone.
QCoro::Task<> HistoryScreenModel::deleteTask(QPointer<HistoryScreenModel> self, QPointer<ClipboardHistory> history,
    WindowEnvironment environment, QList<QUuid> ids, bool clearing)
{
    if (!history)
        co_return;
    auto deleting = history->deleteUndoably(std::move(ids));
    const ClipboardHistory::PendingDeletion deletion = co_await deleting;
    // A single deletion has its pin handled in deleteEntry(); for clearing, it is dropped here,
    // once the deletion has returned.
    if (clearing && self) {
        self->m_selectedID.reset();
        self->selectionChanged();
    }
    // A deletion numbered 0 gets no notice, nor does one whose history has gone, as both callbacks
    // below need it.
    if (deletion.number == 0 || !history)
        co_return;
    const quint64 number = deletion.number;
    // Both callbacks carry this deletion's number, so with several notices each settles its own
    // deletion: `undo` reverses it, `gone` completes it.
    AppNotificationCenter::Undo undo;
    undo.undo = [history, number] {
        if (history)
            fireAndForget(history->undoDelete(number));
    };
    undo.gone = [history, number] {
        if (history)
            fireAndForget(history->completeDelete(number));
    };
    environment.showNotification(
        AppNotification(deletedNotice(deletion.count), std::nullopt, AppNotification::Style::information),
        std::move(undo));
}

QCoro::Task<> HistoryScreenModel::transcribe(QUuid id)
{
    if (!m_services.onTranscribe)
        co_return;
    auto transcribing = m_services.onTranscribe(id);
    co_await transcribing;
}

// Builds the detail for the displayed entry, or returns null when the list is empty. The detail is
// a child of `pane` and goes with it; without a pane it belongs to this model.
HistoryDetailModel* HistoryScreenModel::makeDetail(QObject* pane)
{
    const std::optional<ClipboardEntry> shown = displayed();
    if (!shown)
        return nullptr;
    const QUuid id = shown->id;
    // Keeps the next selectionChanged() from taking the entry for a different one and dropping the
    // detail made here.
    m_shownID = id;
    const QPointer<HistoryScreenModel> self(this);

    HistoryDetailModel::Services in;
    in.entry = *shown;
    in.hasAudio = m_services.history->audioEntryIDs().contains(id);
    in.editModel = takeEditModel(id);
    in.pasteboard = m_services.pasteboard;
    in.workspace = m_services.workspace;
    in.supportEmail = m_services.supportEmail;
    in.appName = [self](const QString& appID) { return self ? self->appName(appID) : appID; };
    // Pins the entry being edited. If it were shown merely as the first row, a new dictation
    // arriving on top would take over the pane in the middle of the edit.
    in.onBeginEditing = [self, id] {
        if (!self)
            return;
        self->m_selectedID = id;
        self->selectionChanged();
    };
    in.onDelete = [self, id] {
        if (self)
            self->deleteEntry(id);
    };
    // Captures a copy of the handler and not the model, so it does not depend on the screen;
    // without a handler the detail's own stays empty.
    if (m_services.onTranscribe)
        in.onTranscribe = [transcribe = m_services.onTranscribe, id] { return transcribe(id); };

    auto* detail = new HistoryDetailModel(std::move(in), pane ? pane : this);
    // States that the QML engine must not collect the returned object: its QObject parent decides
    // when it goes.
    QQmlEngine::setObjectOwnership(detail, QQmlEngine::CppOwnership);
    // Balances the hold taken by takeEditModel(). The id is captured because the detail's own
    // members are already gone when `destroyed` is emitted.
    connect(detail, &QObject::destroyed, this, [this, id] { releaseEditModel(id); });
    m_detail = detail;
    // Only the newest pane's edit model may drive the save command, so the earlier connection is
    // cut.
    QObject::disconnect(m_editConnection);
    m_editConnection
        = connect(detail->editModel(), &HistoryEditModel::changed, this, &HistoryScreenModel::updateCommands);
    updateCommands();
    return detail;
}

// Returns the entry's existing edit model or makes one, and counts a holder. Each call must be
// matched by one releaseEditModel(). When a new pane of the same entry is made before the old one
// is destroyed, the count goes 1, 2, 1 and the model stays.
HistoryEditModel* HistoryScreenModel::takeEditModel(const QUuid& id)
{
    HistoryEditModel* model = m_editModels.value(id);
    if (!model) {
        model = new HistoryEditModel(
            id, *m_services.history, *m_services.learning, *m_services.vocabulary, *m_services.defaults, this);
        connect(model, &HistoryEditModel::saveFinished, this, [this, id] { editSaveFinished(id); });
        m_editModels.insert(id, model);
    }
    ++m_editHolders[id];
    return model;
}

void HistoryScreenModel::releaseEditModel(const QUuid& id)
{
    if (--m_editHolders[id] > 0)
        return;
    // Removed even while a save runs, since editSaveFinished() reads the absent count as 0 and
    // then cleans up.
    m_editHolders.remove(id);
    HistoryEditModel* model = m_editModels.value(id);
    // A save in flight keeps it until the save has returned.
    if (!model || model->isSaving())
        return;
    m_editModels.remove(id);
    model->deleteLater();
}

// Lets go of a model whose last pane went during its save. While a pane still holds it,
// releaseEditModel() does that later.
void HistoryScreenModel::editSaveFinished(const QUuid& id)
{
    if (m_editHolders.value(id) > 0)
        return;
    HistoryEditModel* model = m_editModels.value(id);
    // A refused save stays for the entry's next pane: the draft and the error.
    if (!model || model->hasError())
        return;
    m_editModels.remove(id);
    // The signal comes from inside the model's own save(), so it must not be deleted before that
    // call has unwound.
    model->deleteLater();
}

// Compares what should be offered with what was last published, so it can run on each `changed` of
// the edit model, keystrokes included, without publishing again.
void HistoryScreenModel::updateCommands()
{
    if (m_active != m_findPublished) {
        m_findPublished = m_active;
        const QPointer<HistoryScreenModel> self(this);
        if (m_active)
            m_environment.publish(AppCommands::Slot::find,
                { QString::fromUtf8(findCommandTitle),
                    [self] {
                        if (self)
                            emit self->focusSearchRequested();
                    } },
                this);
        else
            m_environment.withdraw(AppCommands::Slot::find, this);
    }
    HistoryEditModel* edit = m_detail ? m_detail->editModel() : nullptr;
    const bool offer = m_active && edit && edit->canSave();
    // An offer that stays on but moves to another edit model is published anew, or the command
    // would still save the earlier entry.
    if (offer == m_savePublished && (!offer || m_watchedEdit == edit))
        return;
    m_savePublished = offer;
    m_watchedEdit = offer ? edit : nullptr;
    if (!offer) {
        m_environment.withdraw(AppCommands::Slot::saveItem, this);
        return;
    }
    // The command is bound to this edit model and not to whichever pane is shown when it runs.
    const QPointer<HistoryEditModel> target(edit);
    m_environment.publish(AppCommands::Slot::saveItem,
        { QString::fromUtf8(saveCommandTitle),
            [target] {
                if (target)
                    target->startSave();
            } },
        this);
}

} // namespace quorvik

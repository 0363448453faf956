/*
 * Keeps the list of dictations in memory in step with its SQLite store and its folder of
 * recordings. Adding, editing and deleting write to the store first and touch the list only when
 * that write succeeded and the same store is still attached. Whatever can finish late is checked
 * on its return: writes by the store pointer, recording work by m_audioGeneration, an undoable
 * delete by its number. Such a delete marks the rows and holds their entries in m_pendingDelete
 * until it is undone, completed or dropped. Results from the recordings worker come back through
 * onMainThread().
 */
#include "Stores/ClipboardHistory.h"

#include "Config/UserDefaults.h"
#include "Stores/RecordingPlaybackSettings.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/TextUnits.h"
#include "Utilities/UserDataPaths.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

#include <qcoro/qcorosignal.h>

namespace quorvik {

namespace {

// Runs `work` on the main thread later, if the history still exists then. Safe to
// call from the recordings worker: the application object outlives every history.
void onMainThread(QPointer<ClipboardHistory> history, std::function<void(ClipboardHistory&)> work)
{
    // Posted to the application object and not to the history, which may be destroyed on the main
    // thread while another thread makes this call. The pointer is tested only when the work runs,
    // on the same thread that uses it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [history, work = std::move(work)] {
            if (history)
                work(*history);
        },
        Qt::QueuedConnection);
}

} // namespace

ClipboardHistory::ClipboardHistory(UserDefaults& defaults, std::shared_ptr<const RecordingEncoding> encoding,
    std::optional<QString> storePath, std::optional<QString> recordingsDirectory, Options options, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_encoding(std::move(encoding))
    , m_options(std::move(options))
{
    // Both functions are called later without a check, the path by switchTo() and the clock by the
    // writes, so an empty one gets its default here.
    if (!m_options.storePathForUser)
        m_options.storePathForUser = [](const QString& userID) { return UserDataPaths::clipboardStoreURL(userID); };
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_keepRecordings = RecordingPlaybackSettings::keepRecordings(m_defaults);
    // Without a path the history starts detached: the list is empty and add() returns false until
    // switchTo() attaches a user's file.
    if (storePath)
        attach(*storePath, recordingsDirectory.value_or(UserDataPaths::recordingsDirectoryBesideStore(*storePath)));
    // Whatever key changed and whichever thread wrote it, the flag is read here later.
    connect(
        &m_defaults, &UserDefaults::changed, this, [this] { keepRecordingsSettingDidChange(); }, Qt::QueuedConnection);
}

ClipboardHistory::~ClipboardHistory() = default;

// Emits even when the new list equals the old one; a caller that wants no needless signal compares
// first, as deleteEntry() does.
void ClipboardHistory::setEntries(QList<ClipboardEntry> entries)
{
    m_entries = std::move(entries);
    emit entriesChanged();
}

// Callers bring m_audioURLs up to date before they call this, so a slot that asks audioURL() on
// the signal gets an answer that fits the new set.
void ClipboardHistory::setAudioEntryIDs(QSet<QUuid> ids)
{
    m_audioEntryIDs = std::move(ids);
    emit audioEntryIDsChanged();
}

void ClipboardHistory::attach(const QString& storePath, const QString& recordingsDirectory)
{
    // Its rows stay marked in the file it was made in, and complete at its next open.
    m_pendingDelete.reset();
    if (m_store)
        m_store->close();
    ++m_attachment;
    m_store = ClipboardStore::open(storePath);
    auto loaded = m_store->loadAll();
    // A failed load still leaves an empty list to work with; this remembers that the emptiness may
    // not be real.
    const bool complete = m_store->isOpen() && loaded.has_value();
    if (!loaded)
        m_log.error(QStringLiteral("Couldn't load the history: %1 (code %2)"), loaded.error().description(),
            loaded.error().code);
    setEntries(loaded.value_or(QList<ClipboardEntry> {}));
    m_log.info(QStringLiteral("Loaded %1 entries"), m_entries.size());

    resetAudio(std::make_unique<RecordingAudioStore>(recordingsDirectory, m_encoding));
    m_keepRecordings = RecordingPlaybackSettings::keepRecordings(m_defaults);
    if (!m_keepRecordings) {
        // The setting may have been turned off while another folder was attached, and only the
        // attached one is emptied at that moment, so this folder gets its turn here.
        m_audioStore->deleteAll();
        return;
    }
    if (!complete) {
        // An empty list from an unreadable history says nothing about which recordings
        // belong to entries: pruning against it would delete every one of them.
        m_log.error(QStringLiteral("Recordings prune skipped: the history could not be read"));
        emit recordingsReconciled();
        return;
    }
    QSet<QUuid> ids;
    ids.reserve(m_entries.size());
    for (const ClipboardEntry& entry : std::as_const(m_entries))
        ids.insert(entry.id);
    // Travels with the request so that recordingsFound() can tell a late answer. If this is 3 and
    // another attach makes it 4 before the search ends, the answer still carries 3 and its files
    // are not linked.
    const qint64 generation = m_audioGeneration;
    m_audioStore->reconcile(std::move(ids), [self = QPointer(this), generation](QHash<QUuid, QString> found) {
        onMainThread(self, [found = std::move(found), generation](ClipboardHistory& history) {
            history.recordingsFound(found, generation);
        });
    });
}

void ClipboardHistory::switchTo(const std::optional<QString>& userID)
{
    if (!userID) {
        if (m_store) {
            m_store->close();
            m_store.reset();
        }
        // Raised on a detach as well, so work begun before signing out sees a different
        // attachment() even while no store has taken the old one's place.
        ++m_attachment;
        m_pendingDelete.reset();
        setEntries({});
        resetAudio(nullptr);
        m_log.info(QStringLiteral("History detached (signed out)"));
        return;
    }
    const QString storePath = m_options.storePathForUser(*userID);
    attach(storePath, UserDataPaths::recordingsDirectoryBesideStore(storePath));
}

std::optional<ClipboardEntry> ClipboardHistory::latest() const
{
    if (m_entries.isEmpty())
        return std::nullopt;
    // The first entry is the latest only because the list is kept newest first; place() and
    // undoDelete() both preserve that order.
    return m_entries.first();
}

QCoro::Task<bool> ClipboardHistory::add(std::optional<QUuid> id, QString text, std::optional<QString> source,
    std::optional<QString> windowName, bool aiProcessed, std::optional<QByteArray> audio)
{
    if (!m_store) {
        m_log.error(QStringLiteral("add() with no attached store — dropping entry"));
        co_return false;
    }
    // Another account may be attached during the wait, and comparing m_store with this pointer
    // afterwards shows it. Holding the store also keeps its address from being reused by a new
    // one, which would make the comparison pass wrongly.
    const std::shared_ptr<ClipboardStore> noted = m_store;
    ClipboardEntry entry {
        id.value_or(QUuid::createUuid()),
        std::move(text),
        m_options.now(),
        std::move(source),
        std::move(windowName),
        aiProcessed,
    };
    // The same text written again (a retry delivering the user's own edit) stays theirs.
    for (const ClipboardEntry& e : std::as_const(m_entries))
        if (e.id == entry.id && e.text == entry.text)
            entry.userEdited = e.userEdited;
    // Inserting: the row is replaced when the id is stored already.
    ClipboardStore::Work work = [entry](DBHandle& db) { return db.insert(entry); };
    auto writing = noted->write(std::move(work));
    const bool written = co_await writing;
    if (!written) {
        m_log.error(QStringLiteral("Couldn't persist clipboard-history entry"));
        co_return false;
    }
    // The entry is stored in the file it was meant for, so the call succeeded, but it must not
    // appear in the list of the account attached since.
    if (m_store != noted)
        co_return true;
    // The settings signal is queued and may not have arrived yet, so the setting is read again
    // before deciding whether to keep the audio.
    keepRecordingsSettingDidChange();
    const QUuid entryID = entry.id;
    // The entry goes in before its recording is saved, since recordingSavedAt() links a recording
    // only to an entry it finds in the list.
    place(std::move(entry));
    if (audio && m_keepRecordings)
        saveRecording(std::move(*audio), entryID);
    co_return true;
}

void ClipboardHistory::place(ClipboardEntry entry)
{
    // In place: the list is the only copy, and a copy of a long history costs.
    m_entries.removeIf([&](const ClipboardEntry& e) { return e.id == entry.id; });
    // Stops at the first entry that is not newer. In a list with times 30, 20 and 10, a new entry
    // of time 20 goes to index 1, ahead of the equal one; in an empty list it goes to 0.
    qsizetype at = 0;
    while (at < m_entries.size() && m_entries.at(at).createdAt > entry.createdAt)
        ++at;
    m_entries.insert(at, std::move(entry));
    emit entriesChanged();
}

QCoro::Task<ClipboardHistoring::ConditionalReplace> ClipboardHistory::replaceIfTextIs(QUuid id, QString expectedText,
    QString text, std::optional<QString> source, std::optional<QString> windowName, bool aiProcessed)
{
    if (!m_store) {
        m_log.error(QStringLiteral("replaceIfTextIs() with no attached store — dropping entry"));
        co_return ConditionalReplace::failed;
    }
    const std::shared_ptr<ClipboardStore> noted = m_store;
    ClipboardEntry entry { id, std::move(text), m_options.now(), std::move(source), std::move(windowName),
        aiProcessed };
    // Set on the store's queue, read here once the write has come back.
    auto changed = std::make_shared<bool>(false);
    // Comparing and inserting belong to one piece of work, so no other write can come between the
    // two. A check made here against m_entries could be out of date by the time the insert runs.
    ClipboardStore::Work work = [entry, expectedText, changed](DBHandle& db) -> DBHandle::Result {
        const auto stored = db.textOf(entry.id);
        if (!stored)
            return tl::unexpected(stored.error());
        // A missing row counts as changed too, so an entry that went away meanwhile is not written
        // back. Returning without an error lets the write succeed with nothing altered, and the
        // flag tells this case from a real replacement.
        if (!*stored || **stored != expectedText) {
            *changed = true;
            return {};
        }
        return db.insert(entry);
    };
    auto writing = noted->write(std::move(work));
    const bool written = co_await writing;
    if (!written) {
        m_log.error(QStringLiteral("Couldn't persist clipboard-history entry"));
        co_return ConditionalReplace::failed;
    }
    if (*changed)
        co_return ConditionalReplace::textChanged;
    // After a switch of accounts the replacement stands in its own store and is reported as done;
    // only the list now shown is left alone.
    if (m_store == noted)
        place(std::move(entry));
    co_return ConditionalReplace::replaced;
}

QCoro::Task<bool> ClipboardHistory::updateText(QUuid id, QString text)
{
    // A blank edit is refused before anything is written, so the entry keeps its earlier text.
    if (TextUnits::trimWhitespaceAndNewlines(text).isEmpty())
        co_return false;
    const auto has = [&] {
        return std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const ClipboardEntry& e) { return e.id == id; });
    };
    if (!m_store || !has()) {
        m_log.error(QStringLiteral("updateText() with no attached store or no such entry — edit dropped"));
        co_return false;
    }
    const std::shared_ptr<ClipboardStore> noted = m_store;
    ClipboardStore::Work work = [id, text](DBHandle& db) { return db.updateText(id, text); };
    auto writing = noted->write(std::move(work));
    const bool written = co_await writing;
    if (!written) {
        m_log.error(QStringLiteral("Couldn't persist a History edit"));
        co_return false;
    }
    // The result tells whether the edit shows in the attached history, so it is false here even
    // though the earlier store took the text.
    if (m_store != noted)
        co_return false;
    // The entry is looked up again because the list may have changed during the wait. If it is
    // gone by now, the loop finds nothing and the result is false.
    QList<ClipboardEntry> entries = m_entries;
    for (ClipboardEntry& e : entries) {
        if (e.id == id) {
            e = e.editedTo(text);
            setEntries(std::move(entries));
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<> ClipboardHistory::deleteEntry(QUuid id)
{
    if (!m_store)
        co_return;
    const std::shared_ptr<ClipboardStore> noted = m_store;
    ClipboardStore::Work work = [id](DBHandle& db) { return db.deleteEntry(id); };
    auto writing = noted->write(std::move(work));
    const bool written = co_await writing;
    if (!written || m_store != noted)
        co_return;
    // Works on a copy so that entriesChanged is emitted only if the entry was in the list.
    QList<ClipboardEntry> entries = m_entries;
    if (entries.removeIf([&](const ClipboardEntry& e) { return e.id == id; }) > 0)
        setEntries(std::move(entries));
    // Comes after the row is deleted, so a failed write leaves the entry with its recording.
    forgetRecordings({ id });
}

QCoro::Task<> ClipboardHistory::clear()
{
    if (!m_store)
        co_return;
    const std::shared_ptr<ClipboardStore> noted = m_store;
    ClipboardStore::Work work = [](DBHandle& db) { return db.deleteAll(); };
    auto writing = noted->write(std::move(work));
    const bool written = co_await writing;
    if (!written || m_store != noted)
        co_return;
    // An undo offered before the clear must not bring entries back into the emptied list.
    m_pendingDelete.reset();
    setEntries({});
    m_audioURLs.clear();
    setAudioEntryIDs({});
    if (m_audioStore)
        m_audioStore->deleteAll();
}

QList<QUuid> ClipboardHistory::HiddenEntries::ids() const
{
    QList<QUuid> ids;
    ids.reserve(entries.size());
    for (const ClipboardEntry& entry : entries)
        ids.append(entry.id);
    return ids;
}

// Hides the entries at once but only marks their rows, which is what makes undoing possible. The
// number returned is the key for undoDelete() and completeDelete(); an empty PendingDeletion means
// that nothing was hidden.
QCoro::Task<ClipboardHistory::PendingDeletion> ClipboardHistory::deleteUndoably(QList<QUuid> ids)
{
    if (!m_store)
        co_return PendingDeletion {};
    const std::shared_ptr<ClipboardStore> noted = m_store;
    // Going through the list and not through the request drops unknown and repeated ids and puts
    // the marked ones in list order.
    const QSet<QUuid> asked(ids.cbegin(), ids.cend());
    QList<QUuid> marked;
    for (const ClipboardEntry& e : std::as_const(m_entries))
        if (asked.contains(e.id))
            marked.append(e.id);
    if (marked.isEmpty())
        co_return PendingDeletion {};
    const QPointer<ClipboardHistory> self(this);
    ClipboardStore::Work work = [marked](DBHandle& db) { return db.markPendingDelete(marked, true); };
    auto writing = noted->write(std::move(work));
    const bool written = co_await writing;
    // The history may be destroyed during the wait, so this test has to come before any member is
    // used, the log included.
    if (!self)
        co_return PendingDeletion {};
    if (!written) {
        m_log.error(QStringLiteral("Couldn't delete %1 history entries"), marked.size());
        co_return PendingDeletion {};
    }
    if (m_store != noted)
        co_return PendingDeletion {};
    // The earlier delete is final once a newer one takes its place; its rows are
    // deleted by id, so this one's marks stay.
    if (m_pendingDelete) {
        // A QCoro task starts running when it is called, so completeDelete() has already emptied
        // m_pendingDelete when it returns, and the newer delete can take the slot below.
        auto completing = completeDelete(m_pendingDelete->number);
        fireAndForget(std::move(completing));
    }

    HiddenEntries hidden;
    // Each delete gets a higher number, which makes older offers lapse. If the counter stands at
    // 4, two deletes get 5 and 6, and undoDelete(5) then returns false.
    hidden.number = ++m_pendingDeletes;
    hidden.store = noted;
    hidden.audioGeneration = m_audioGeneration;
    const QSet<QUuid> hiding(marked.cbegin(), marked.cend());
    QList<ClipboardEntry> kept;
    kept.reserve(m_entries.size());
    // Entries are moved out of m_entries, which holds emptied ones until setEntries() replaces it.
    // Nothing in between may read their contents or wait.
    for (ClipboardEntry& e : m_entries) {
        if (hiding.contains(e.id))
            hidden.entries.append(std::move(e));
        else
            kept.append(std::move(e));
    }
    // The files stay on disk while the delete can be undone; their URLs are kept aside so that
    // undoDelete() can link them again.
    for (const QUuid& id : std::as_const(marked))
        if (const auto url = m_audioURLs.constFind(id); url != m_audioURLs.cend())
            hidden.audioURLs.insert(id, *url);
    // Made before `hidden` is moved away, since the count is taken from its entries.
    const PendingDeletion deletion { hidden.number, hidden.entries.size() };
    m_pendingDelete = std::move(hidden);
    setEntries(std::move(kept));
    for (const QUuid& id : std::as_const(marked))
        m_audioURLs.remove(id);
    dropAudioIDs(marked);
    m_log.info(QStringLiteral("Deleted %1 history entries (undo offered)"), deletion.count);
    co_return deletion;
}

QCoro::Task<bool> ClipboardHistory::undoDelete(quint64 number)
{
    if (!m_pendingDelete || m_pendingDelete->number != number)
        co_return false;
    // Taken out before the wait, so a second undo or a completeDelete() with the same number finds
    // nothing to act on.
    HiddenEntries hidden = std::move(*m_pendingDelete);
    m_pendingDelete.reset();
    if (hidden.store != m_store)
        co_return false;
    const QList<QUuid> ids = hidden.ids();
    const QPointer<ClipboardHistory> self(this);
    ClipboardStore::Work work = [ids](DBHandle& db) { return db.markPendingDelete(ids, false); };
    auto writing = hidden.store->write(std::move(work));
    const bool written = co_await writing;
    if (!self)
        co_return false;
    if (!written) {
        // Still marked: the rows and their recordings go together at the next open.
        m_log.error(QStringLiteral("Couldn't undo the delete of %1 history entries"), ids.size());
        co_return false;
    }
    if (m_store != hidden.store)
        co_return false;
    QSet<QUuid> present;
    present.reserve(m_entries.size());
    for (const ClipboardEntry& e : std::as_const(m_entries))
        present.insert(e.id);
    // Restored entries are appended and then sorted in, so on equal times they follow those that
    // stayed. With 30 and 10 in the list and 20 restored, the order becomes 30, 20, 10.
    QList<ClipboardEntry> entries = m_entries;
    QList<QUuid> restored;
    for (ClipboardEntry& e : hidden.entries) {
        if (present.contains(e.id))
            continue; // written anew meanwhile: the newer row stands
        restored.append(e.id);
        entries.append(std::move(e));
    }
    // Newest first, the restored ones in their own order among equal times.
    std::stable_sort(entries.begin(), entries.end(),
        [](const ClipboardEntry& a, const ClipboardEntry& b) { return a.createdAt > b.createdAt; });
    setEntries(std::move(entries));
    // The generation rises when another folder is attached and when keeping recordings is turned
    // off, so the URLs put aside are used only if neither has happened since the delete.
    if (hidden.audioGeneration == m_audioGeneration && m_keepRecordings) {
        QSet<QUuid> audioIDs = m_audioEntryIDs;
        for (const QUuid& id : std::as_const(restored)) {
            if (const auto url = hidden.audioURLs.constFind(id); url != hidden.audioURLs.cend()) {
                m_audioURLs.insert(id, *url);
                audioIDs.insert(id);
            }
        }
        if (audioIDs != m_audioEntryIDs)
            setAudioEntryIDs(std::move(audioIDs));
    }
    m_log.info(QStringLiteral("Restored %1 history entries"), restored.size());
    co_return true;
}

QCoro::Task<> ClipboardHistory::completeDelete(quint64 number)
{
    if (!m_pendingDelete || m_pendingDelete->number != number)
        co_return;
    // From here on the delete can no longer be undone, even if the write below fails.
    HiddenEntries hidden = std::move(*m_pendingDelete);
    m_pendingDelete.reset();
    const QList<QUuid> ids = hidden.ids();
    const QPointer<ClipboardHistory> self(this);
    ClipboardStore::Work work = [ids](DBHandle& db) { return db.deletePending(ids); };
    auto writing = hidden.store->write(std::move(work));
    const bool written = co_await writing;
    if (!self)
        co_return;
    if (!written) {
        // Rows and recordings stay together, and go at the next open.
        m_log.error(QStringLiteral("Couldn't complete the delete of %1 history entries"), ids.size());
        co_return;
    }
    // The recordings only once their rows are gone: a kill in between leaves recordings
    // that no row keeps, which the next open prunes, never a row without its recording.
    if (m_store == hidden.store && m_audioStore)
        m_audioStore->deleteRecordings(ids);
}

std::optional<QUrl> ClipboardHistory::audioURL(const QUuid& id) const
{
    const auto found = m_audioURLs.constFind(id);
    if (found == m_audioURLs.constEnd())
        return std::nullopt;
    return *found;
}

QCoro::Task<bool> ClipboardHistory::recordingSaved(QUuid id)
{
    // Loops because the signal is emitted for every finished save, so one for another id wakes
    // this wait too.
    while (m_savesInFlight.contains(id)) {
        QPointer<ClipboardHistory> self(this);
        const auto finished = co_await qCoro(this, &ClipboardHistory::recordingSaveFinished);
        if (!self)
            co_return false;
        // Two saves can run for the same id. When the first ends, the count is still 1 and the
        // wait goes on, so the result comes from the last one.
        if (std::get<0>(finished) == id && !m_savesInFlight.contains(id)) {
            const bool linked = std::get<1>(finished);
            co_return linked;
        }
    }
    // With no save running, the answer is what is known now, which also covers recordings found
    // when the folder was attached.
    co_return m_keepRecordings&& m_audioURLs.contains(id);
}

// Raising the generation makes results still on their way from the earlier folder stale. A null
// store means that no recordings are kept, which is why users of m_audioStore test it first.
// m_savesInFlight is left alone, because recordingSavedAt() lowers its counts whatever the
// generation.
void ClipboardHistory::resetAudio(std::unique_ptr<RecordingAudioStore> store)
{
    m_audioStore = std::move(store);
    ++m_audioGeneration;
    m_audioURLs.clear();
    setAudioEntryIDs({});
}

void ClipboardHistory::recordingsFound(const QHash<QUuid, QString>& found, qint64 generation)
{
    // A stale answer links nothing, yet the signal is still emitted, so each answer that arrives
    // here ends with one.
    if (generation != m_audioGeneration) {
        emit recordingsReconciled();
        return;
    }
    // Entries may have been deleted while the search ran, so only files whose entry is still in
    // the list are linked.
    QSet<QUuid> present;
    present.reserve(m_entries.size());
    for (const ClipboardEntry& entry : std::as_const(m_entries))
        present.insert(entry.id);
    // Starts from the present set, not an empty one, to keep recordings that were saved and linked
    // while the search was running.
    QSet<QUuid> ids = m_audioEntryIDs;
    for (auto it = found.constBegin(); it != found.constEnd(); ++it) {
        if (!present.contains(it.key()))
            continue;
        m_audioURLs.insert(it.key(), QUrl::fromLocalFile(it.value()));
        ids.insert(it.key());
    }
    setAudioEntryIDs(std::move(ids));
    emit recordingsReconciled();
}

void ClipboardHistory::saveRecording(QByteArray audio, const QUuid& id)
{
    if (!m_audioStore)
        return;
    const qint64 generation = m_audioGeneration;
    // Counted before the save begins, so recordingSaved() called right after add() waits for it.
    // An id not counted yet starts from zero.
    ++m_savesInFlight[id];
    m_audioStore->save(std::move(audio), id, [self = QPointer(this), id, generation](std::optional<QString> path) {
        onMainThread(self, [id, path = std::move(path), generation](ClipboardHistory& history) {
            history.recordingSavedAt(id, path, generation);
        });
    });
}

void ClipboardHistory::recordingSavedAt(const QUuid& id, const std::optional<QString>& path, qint64 generation)
{
    // Lowered for failed and stale saves as well, or recordingSaved() would go on waiting. Two
    // saves for an id count 2, then 1, then the id is removed, so its presence means that a save
    // is running.
    if (--m_savesInFlight[id] <= 0)
        m_savesInFlight.remove(id);
    // A stored file is linked only if it belongs to the current generation and its entry is in the
    // list.
    const bool linked = path && generation == m_audioGeneration
        && std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const ClipboardEntry& e) { return e.id == id; });
    // A recording that lands while its entry's delete can be undone comes back with it.
    if (path && generation == m_audioGeneration && m_pendingDelete)
        for (const ClipboardEntry& e : std::as_const(m_pendingDelete->entries))
            if (e.id == id)
                m_pendingDelete->audioURLs.insert(id, QUrl::fromLocalFile(*path));
    if (linked) {
        m_audioURLs.insert(id, QUrl::fromLocalFile(*path));
        if (!m_audioEntryIDs.contains(id)) {
            QSet<QUuid> ids = m_audioEntryIDs;
            ids.insert(id);
            setAudioEntryIDs(std::move(ids));
        }
    }
    // Emitted last, so a coroutine it wakes finds the count lowered and audioURL() already
    // answering.
    emit recordingSaveFinished(id, linked);
}

void ClipboardHistory::dropAudioIDs(const QList<QUuid>& ids)
{
    QSet<QUuid> kept = m_audioEntryIDs;
    for (const QUuid& id : ids)
        kept.remove(id);
    // Ids without a recording change nothing, and then no signal is emitted.
    if (kept != m_audioEntryIDs)
        setAudioEntryIDs(std::move(kept));
}

void ClipboardHistory::forgetRecordings(const QList<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    // The links go before the files, so audioURL() stops giving a file before its deletion is
    // requested.
    for (const QUuid& id : ids)
        m_audioURLs.remove(id);
    dropAudioIDs(ids);
    if (m_audioStore)
        m_audioStore->deleteRecordings(ids);
}

// Runs after a change to any key and again from add(), so it does nothing while the value is the
// same.
void ClipboardHistory::keepRecordingsSettingDidChange()
{
    const bool keep = RecordingPlaybackSettings::keepRecordings(m_defaults);
    if (keep == m_keepRecordings)
        return;
    m_keepRecordings = keep;
    // Turning it on needs no more than the flag: later add() calls save their audio, and
    // recordings deleted earlier do not come back.
    if (keep)
        return;
    m_log.info(QStringLiteral("Keep recordings turned off — deleting saved recordings"));
    // Makes a search or save already under way stale, so its result is not linked to a file that
    // is being deleted here. undoDelete() sees the change as well and restores its entries without
    // recordings.
    ++m_audioGeneration;
    m_audioURLs.clear();
    setAudioEntryIDs({});
    if (m_audioStore)
        m_audioStore->deleteAll();
}

} // namespace quorvik

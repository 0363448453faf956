#include "Stores/ClipboardHistory.h"

#include "Config/UserDefaults.h"
#include "Stores/RecordingPlaybackSettings.h"
#include "Utilities/TextUnits.h"
#include "Utilities/UserDataPaths.h"

#include <QCoreApplication>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace quorvik {

namespace {

// Runs `work` on the main thread later, if the history still exists then. Safe to
// call from the recordings worker: the application object outlives every history.
void onMainThread(QPointer<ClipboardHistory> history, std::function<void(ClipboardHistory&)> work)
{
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
    if (!m_options.storePathForUser)
        m_options.storePathForUser = [](const QString& userID) { return UserDataPaths::clipboardStoreURL(userID); };
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_keepRecordings = RecordingPlaybackSettings::keepRecordings(m_defaults);
    if (storePath)
        attach(*storePath, recordingsDirectory.value_or(UserDataPaths::recordingsDirectoryBesideStore(*storePath)));
    // Whatever key changed and whichever thread wrote it, the flag is read here later.
    connect(
        &m_defaults, &UserDefaults::changed, this, [this] { keepRecordingsSettingDidChange(); }, Qt::QueuedConnection);
}

ClipboardHistory::~ClipboardHistory() = default;

void ClipboardHistory::setEntries(QList<ClipboardEntry> entries)
{
    m_entries = std::move(entries);
    emit entriesChanged();
}

void ClipboardHistory::setAudioEntryIDs(QSet<QUuid> ids)
{
    m_audioEntryIDs = std::move(ids);
    emit audioEntryIDsChanged();
}

void ClipboardHistory::attach(const QString& storePath, const QString& recordingsDirectory)
{
    if (m_store)
        m_store->close();
    ++m_attachment;
    m_store = ClipboardStore::open(storePath);
    auto loaded = m_store->loadAll();
    const bool complete = m_store->isOpen() && loaded.has_value();
    if (!loaded)
        m_log.error(QStringLiteral("Couldn't load the history: %1 (code %2)"), loaded.error().description(),
            loaded.error().code);
    setEntries(loaded.value_or(QList<ClipboardEntry> {}));
    m_log.info(QStringLiteral("Loaded %1 entries"), m_entries.size());

    resetAudio(std::make_unique<RecordingAudioStore>(recordingsDirectory, m_encoding));
    m_keepRecordings = RecordingPlaybackSettings::keepRecordings(m_defaults);
    if (!m_keepRecordings) {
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
        ++m_attachment;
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
    return m_entries.first();
}

QCoro::Task<bool> ClipboardHistory::add(std::optional<QUuid> id, QString text, std::optional<QString> source,
    std::optional<QString> windowName, bool aiProcessed, std::optional<QByteArray> audio)
{
    if (!m_store) {
        m_log.error(QStringLiteral("add() with no attached store — dropping entry"));
        co_return false;
    }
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
    if (m_store != noted)
        co_return true;
    keepRecordingsSettingDidChange();
    const QUuid entryID = entry.id;
    place(std::move(entry));
    if (audio && m_keepRecordings)
        saveRecording(std::move(*audio), entryID);
    co_return true;
}

void ClipboardHistory::place(ClipboardEntry entry)
{
    // In place: the list is the only copy, and a copy of a long history costs.
    m_entries.removeIf([&](const ClipboardEntry& e) { return e.id == entry.id; });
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
    ClipboardStore::Work work = [entry, expectedText, changed](DBHandle& db) -> DBHandle::Result {
        const auto stored = db.textOf(entry.id);
        if (!stored)
            return tl::unexpected(stored.error());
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
    if (m_store == noted)
        place(std::move(entry));
    co_return ConditionalReplace::replaced;
}

QCoro::Task<bool> ClipboardHistory::updateText(QUuid id, QString text)
{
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
    if (m_store != noted)
        co_return false;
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
    QList<ClipboardEntry> entries = m_entries;
    if (entries.removeIf([&](const ClipboardEntry& e) { return e.id == id; }) > 0)
        setEntries(std::move(entries));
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
    setEntries({});
    m_audioURLs.clear();
    setAudioEntryIDs({});
    if (m_audioStore)
        m_audioStore->deleteAll();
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
    while (m_savesInFlight.contains(id)) {
        QPointer<ClipboardHistory> self(this);
        const auto finished = co_await qCoro(this, &ClipboardHistory::recordingSaveFinished);
        if (!self)
            co_return false;
        if (std::get<0>(finished) == id && !m_savesInFlight.contains(id)) {
            const bool linked = std::get<1>(finished);
            co_return linked;
        }
    }
    co_return m_keepRecordings&& m_audioURLs.contains(id);
}

void ClipboardHistory::resetAudio(std::unique_ptr<RecordingAudioStore> store)
{
    m_audioStore = std::move(store);
    ++m_audioGeneration;
    m_audioURLs.clear();
    setAudioEntryIDs({});
}

void ClipboardHistory::recordingsFound(const QHash<QUuid, QString>& found, qint64 generation)
{
    if (generation != m_audioGeneration) {
        emit recordingsReconciled();
        return;
    }
    QSet<QUuid> present;
    present.reserve(m_entries.size());
    for (const ClipboardEntry& entry : std::as_const(m_entries))
        present.insert(entry.id);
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
    ++m_savesInFlight[id];
    m_audioStore->save(std::move(audio), id, [self = QPointer(this), id, generation](std::optional<QString> path) {
        onMainThread(self, [id, path = std::move(path), generation](ClipboardHistory& history) {
            history.recordingSavedAt(id, path, generation);
        });
    });
}

void ClipboardHistory::recordingSavedAt(const QUuid& id, const std::optional<QString>& path, qint64 generation)
{
    if (--m_savesInFlight[id] <= 0)
        m_savesInFlight.remove(id);
    const bool linked = path && generation == m_audioGeneration
        && std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const ClipboardEntry& e) { return e.id == id; });
    if (linked) {
        m_audioURLs.insert(id, QUrl::fromLocalFile(*path));
        if (!m_audioEntryIDs.contains(id)) {
            QSet<QUuid> ids = m_audioEntryIDs;
            ids.insert(id);
            setAudioEntryIDs(std::move(ids));
        }
    }
    emit recordingSaveFinished(id, linked);
}

void ClipboardHistory::forgetRecordings(const QList<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    QSet<QUuid> kept = m_audioEntryIDs;
    for (const QUuid& id : ids) {
        m_audioURLs.remove(id);
        kept.remove(id);
    }
    if (kept != m_audioEntryIDs)
        setAudioEntryIDs(std::move(kept));
    if (m_audioStore)
        m_audioStore->deleteRecordings(ids);
}

void ClipboardHistory::keepRecordingsSettingDidChange()
{
    const bool keep = RecordingPlaybackSettings::keepRecordings(m_defaults);
    if (keep == m_keepRecordings)
        return;
    m_keepRecordings = keep;
    if (keep)
        return;
    m_log.info(QStringLiteral("Keep recordings turned off — deleting saved recordings"));
    ++m_audioGeneration;
    m_audioURLs.clear();
    setAudioEntryIDs({});
    if (m_audioStore)
        m_audioStore->deleteAll();
}

} // namespace quorvik

/*
 * Keeps a user's entries in a list for display and in a store on disk, with the disk written
 * first. switchTo() attaches a store and loads the list from it. add(), deleteEntry() and
 * clearAll() share one pattern: remember the current store, wait for its write, then change the
 * list only if the write succeeded and the same store is still attached. The object must outlive
 * these waits, since the code after them uses its members.
 */
#include "Stores/AskHistory.h"

#include "Utilities/UserDataPaths.h"

#include <QDir>

#include <limits>

namespace quorvik {

namespace {

// The statements bind 32-bit limits; larger bounds mean "keep everything" there.
std::int32_t sqlLimit(qint64 value)
{
    return value > std::numeric_limits<std::int32_t>::max() ? -1 : std::int32_t(value);
}

} // namespace

AskHistory::AskHistory(qint64 maxEntries, QObject* parent)
    : AskHistory(
        maxEntries,
        [](const QString& userID) {
            return QDir(UserDataPaths::userDirectory(userID)).filePath(QStringLiteral("ask_history.sqlite"));
        },
        {}, parent)
{
}

AskHistory::AskHistory(qint64 maxEntries, StorePathForUser storePathForUser, Clock now, QObject* parent)
    : QObject(parent)
    , m_maxEntries(maxEntries)
    , m_storePathForUser(std::move(storePathForUser))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

AskHistory::~AskHistory() = default;

void AskHistory::publish(QList<AskHistoryEntry> entries)
{
    m_entries = std::move(entries);
    emit entriesChanged();
}

void AskHistory::switchTo(const std::optional<QString>& userID)
{
    if (m_store) {
        m_store->close();
        m_store.reset();
    }
    // Clears the list before the next load, so one user's entries don't stay visible after
    // sign-out or a change of user.
    publish({});
    if (!userID) {
        m_log.info(QStringLiteral("Ask history detached (signed out)"));
        return;
    }
    m_store = AskHistoryStore::open(m_storePathForUser(*userID));
    publish(m_store->loadAll(sqlLimit(m_maxEntries)));
    m_log.info(QStringLiteral("Loaded %1 Ask history entries"), m_entries.size());
}

void AskHistory::record(const QString& question, const AssistantResult& result)
{
    // The lambda below takes the object and the entry as parameters, which live in the coroutine's
    // frame; captures would belong to the temporary lambda and be gone after the first suspension.
    AskHistoryEntry entry = AskHistoryEntry::fromResult(question, result, m_now());
    // Runs up to its first wait now; the rest resumes on this thread when written.
    [](AskHistory* self, AskHistoryEntry entry) -> QCoro::Task<> { (void)co_await self->add(std::move(entry)); }(
                                                    this, std::move(entry));
}

QCoro::Task<bool> AskHistory::add(AskHistoryEntry entry)
{
    if (!m_store) {
        m_log.error(QStringLiteral("Ask history add with no attached store — dropping entry"));
        co_return false;
    }
    // Holding the old store keeps its address from being reused, so the pointer comparison after
    // the wait can't mistake a new store for it.
    const std::shared_ptr<AskHistoryStore> noted = m_store;
    const std::int32_t keep = sqlLimit(m_maxEntries);
    AskHistoryStore::Work work = [entry, keep](AskHistoryDB& db) -> AskHistoryDB::Result {
        if (auto inserted = db.insert(entry); !inserted)
            return inserted;
        return db.trimToLast(keep);
    };
    auto writing = noted->write(std::move(work));
    const bool written = co_await writing;
    if (!written) {
        m_log.error(QStringLiteral("Couldn't persist Ask history entry"));
        co_return false;
    }
    // The entry is saved, hence true, but the list no longer belongs to that store.
    if (m_store != noted)
        co_return true;
    // Copied only after the wait, as other calls may have changed the list meanwhile.
    QList<AskHistoryEntry> entries = m_entries;
    // Adding an id again moves it to the front instead of listing it twice.
    entries.removeIf([&](const AskHistoryEntry& e) { return e.id == entry.id; });
    entries.prepend(std::move(entry));
    // With a limit of 3 and 3 entries listed, the new one makes 4 and the last is dropped.
    if (m_maxEntries >= 0 && entries.size() > m_maxEntries)
        entries.resize(qsizetype(m_maxEntries));
    publish(std::move(entries));
    co_return true;
}

QCoro::Task<> AskHistory::deleteEntry(QUuid id)
{
    if (!m_store)
        co_return;
    const std::shared_ptr<AskHistoryStore> noted = m_store;
    AskHistoryStore::Work work = [id](AskHistoryDB& db) { return db.deleteEntry(id); };
    auto writing = noted->write(std::move(work));
    const bool written = co_await writing;
    if (!written || m_store != noted)
        co_return;
    QList<AskHistoryEntry> entries = m_entries;
    // An id that isn't listed changes nothing and raises no signal.
    if (entries.removeIf([&](const AskHistoryEntry& e) { return e.id == id; }) > 0)
        publish(std::move(entries));
}

QCoro::Task<> AskHistory::clearAll()
{
    if (!m_store)
        co_return;
    const std::shared_ptr<AskHistoryStore> noted = m_store;
    AskHistoryStore::Work work = [](AskHistoryDB& db) { return db.deleteAll(); };
    auto writing = noted->write(std::move(work));
    const bool written = co_await writing;
    if (!written || m_store != noted)
        co_return;
    publish({});
}

} // namespace quorvik

#include "Stores/SQLiteStore.h"

#include <sqlite3.h>

namespace quorvik {

SQLiteStore::SQLiteStore(QString path, Setup setup)
    : m_log(setup.category)
    , m_path(std::move(path))
    , m_setup(std::move(setup))
    , m_queue(std::make_unique<SerialQueue>(m_setup.queueLabel))
{
}

SQLiteStore::~SQLiteStore()
{
    // Every pending write holds the store, so the queue is idle here; ending it first
    // means the connection is closed directly, on this thread.
    m_queue.reset();
    m_db.reset();
}

void SQLiteStore::openAndWait(const std::function<void(SQLiteConnection&)>& migrate)
{
    m_queue->sync([&] {
        auto opened = SQLiteConnection::open(m_path);
        if (!opened) {
            m_log.error(QStringLiteral("sqlite3_open failed at %1: %2 (code %3)"), m_path, opened.error().message,
                opened.error().code);
            return;
        }
        m_db.emplace(std::move(*opened));
        m_db->setDomain(m_setup.domain);
        // A backup or another tool reading the file holds it for a moment: the write
        // waits (the connection's bound) instead of failing at once.
        m_db->setBusyWait(SQLiteConnection::defaultBusyWait,
            [this] { m_log.notice(QStringLiteral("waiting for another connection's lock on %1"), m_path); });
        const int rc = sqlite3_exec(m_db->get(), m_setup.schema, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            m_log.error(QStringLiteral("schema init failed: %1 (code %2)"), m_db->errorMessage(), rc);
        if (migrate)
            migrate(*m_db);
    });
    m_open = m_db.has_value();
}

void SQLiteStore::read(const std::function<void(SQLiteConnection&)>& read)
{
    m_queue->sync([&] {
        if (m_db)
            read(*m_db);
    });
}

bool SQLiteStore::runWrite(const Work& work)
{
    if (!m_db) {
        m_log.error(QStringLiteral("write failed: database is not open"));
        return false;
    }
    const auto done = m_db->transaction([&] { return work(*m_db); });
    if (!done) {
        m_log.error(QStringLiteral("write failed: %1 (code %2)"), done.error().description(), done.error().code);
        return false;
    }
    return true;
}

QCoro::Task<bool> SQLiteStore::transaction(Work work)
{
    // The block owns a share of the store while it runs and hands it back with the
    // result: the last share must never be dropped on the queue's own thread.
    auto hop = m_queue->run([self = shared_from_this(), work = std::move(work)]() mutable {
        const bool ok = self->runWrite(work);
        work = nullptr;
        return std::pair<bool, std::shared_ptr<SQLiteStore>> { ok, std::move(self) };
    });
    auto outcome = co_await hop;
    // (g++ 12 destroys a structured binding of an awaited value twice: none here.)
    const bool committed = outcome.first;
    co_return committed;
}

void SQLiteStore::close()
{
    m_queue->sync([&] { m_db.reset(); });
    m_open = false;
}

} // namespace quorvik

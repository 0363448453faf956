#include "Stores/AskHistoryStore.h"

#include <sqlite3.h>

namespace quorvik {

namespace {

const QString domain = QStringLiteral("com.quorvik.askhistory.sqlite");

constexpr const char schema[] = "    CREATE TABLE IF NOT EXISTS ask_entries (\n"
                                "        id TEXT PRIMARY KEY,\n"
                                "        created_at REAL NOT NULL,\n"
                                "        question TEXT NOT NULL,\n"
                                "        answer TEXT NOT NULL,\n"
                                "        kind TEXT NOT NULL,\n"
                                "        sources_json TEXT NOT NULL DEFAULT '[]',\n"
                                "        action_url TEXT\n"
                                "    );\n"
                                "    CREATE INDEX IF NOT EXISTS idx_ask_created_at ON ask_entries(created_at DESC);";

} // namespace

std::shared_ptr<AskHistoryStore> AskHistoryStore::open(const QString& path)
{
    auto store = std::make_shared<AskHistoryStore>(Token {}, path);
    store->m_queue->sync([&] { store->openOrInit(); });
    store->m_open = store->m_db.has_value();
    return store;
}

AskHistoryStore::AskHistoryStore(Token, QString path)
    : m_path(std::move(path))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.quorvik.askhistory.store")))
{
}

AskHistoryStore::~AskHistoryStore()
{
    m_queue.reset();
    m_db.reset();
}

void AskHistoryStore::openOrInit()
{
    auto opened = SQLiteConnection::open(m_path);
    if (!opened) {
        m_log.error(QStringLiteral("sqlite3_open failed at %1: %2 (code %3)"), m_path, opened.error().message,
            opened.error().code);
        return;
    }
    m_db.emplace(std::move(*opened));
    m_db->setDomain(domain);
    const int rc = sqlite3_exec(m_db->get(), schema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        m_log.error(QStringLiteral("schema init failed: %1 (code %2)"), m_db->errorMessage(), rc);
}

QList<AskHistoryEntry> AskHistoryStore::loadAll(std::int32_t limit)
{
    QList<AskHistoryEntry> entries;
    m_queue->sync([&] {
        if (!m_db)
            return;
        AskHistoryDB handle(*m_db);
        auto loaded = handle.loadAll(limit);
        if (loaded)
            entries = std::move(*loaded);
        else
            m_log.error(QStringLiteral("load failed: %1 (code %2)"), loaded.error().description(), loaded.error().code);
    });
    return entries;
}

bool AskHistoryStore::runWrite(const Work& work)
{
    if (!m_db) {
        m_log.error(QStringLiteral("write failed: database is not open"));
        return false;
    }
    AskHistoryDB handle(*m_db);
    const auto done = m_db->transaction([&] { return work(handle); });
    if (!done) {
        m_log.error(QStringLiteral("write failed: %1 (code %2)"), done.error().description(), done.error().code);
        return false;
    }
    return true;
}

QCoro::Task<bool> AskHistoryStore::write(Work work)
{
    // The last share of the store must never be dropped on its own queue's thread.
    auto hop = m_queue->run([self = shared_from_this(), work = std::move(work)]() mutable {
        const bool ok = self->runWrite(work);
        work = nullptr;
        return std::pair<bool, std::shared_ptr<AskHistoryStore>> { ok, std::move(self) };
    });
    auto outcome = co_await hop;
    // (g++ 12 destroys a structured binding of an awaited value twice: none here.)
    const bool committed = outcome.first;
    co_return committed;
}

void AskHistoryStore::close()
{
    m_queue->sync([&] { m_db.reset(); });
    m_open = false;
}

} // namespace quorvik

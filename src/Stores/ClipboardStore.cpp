#include "Stores/ClipboardStore.h"

#include <QSet>

#include <sqlite3.h>

namespace quorvik {

namespace {

const QString clipboardDomain = QStringLiteral("com.quorvik.clipboard.sqlite");

constexpr const char clipboardSchema[] = "    CREATE TABLE IF NOT EXISTS entries (\n"
                                         "        id TEXT PRIMARY KEY,\n"
                                         "        text TEXT NOT NULL,\n"
                                         "        created_at REAL NOT NULL,\n"
                                         "        source_bundle_id TEXT\n"
                                         "    );\n"
                                         "    CREATE INDEX IF NOT EXISTS idx_created_at ON entries(created_at DESC);";

struct Migration {
    const char* column;
    const char* statement;
};
constexpr Migration migrations[] = {
    { "window_name", "ALTER TABLE entries ADD COLUMN window_name TEXT" },
    { "ai_processed", "ALTER TABLE entries ADD COLUMN ai_processed INTEGER NOT NULL DEFAULT 0" },
};

} // namespace

std::shared_ptr<ClipboardStore> ClipboardStore::open(const QString& path)
{
    auto store = std::make_shared<ClipboardStore>(Token {}, path);
    store->m_queue->sync([&] { store->openOrInit(); });
    store->m_open = store->m_db.has_value();
    return store;
}

ClipboardStore::ClipboardStore(Token, QString path)
    : m_path(std::move(path))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.quorvik.clipboard.store")))
{
}

ClipboardStore::~ClipboardStore()
{
    // Every pending write holds the store, so the queue is idle here; ending it first
    // means the connection is closed directly, on this thread.
    m_queue.reset();
    m_db.reset();
}

void ClipboardStore::openOrInit()
{
    auto opened = SQLiteConnection::open(m_path);
    if (!opened) {
        m_log.error(QStringLiteral("sqlite3_open failed at %1: %2 (code %3)"), m_path, opened.error().message,
            opened.error().code);
        return;
    }
    m_db.emplace(std::move(*opened));
    m_db->setDomain(clipboardDomain);
    const int rc = sqlite3_exec(m_db->get(), clipboardSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        m_log.error(QStringLiteral("schema init failed: %1 (code %2)"), m_db->errorMessage(), rc);
    migrateSchema();
}

void ClipboardStore::migrateSchema()
{
    if (!m_db)
        return;
    QSet<QString> columns;
    if (auto info = m_db->prepare("PRAGMA table_info(entries)", QStringLiteral("read history columns"))) {
        while (info->step() == SQLITE_ROW)
            if (auto name = info->columnText(1))
                columns.insert(*name);
    }
    for (const Migration& migration : migrations) {
        const QString column = QString::fromLatin1(migration.column);
        if (columns.contains(column))
            continue;
        const int rc = sqlite3_exec(m_db->get(), migration.statement, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            m_log.info(QStringLiteral("Migrated clipboard schema — added column %1"), column);
        else
            m_log.error(QStringLiteral("migration failed adding %1: %2"), column, m_db->errorMessage());
    }
}

tl::expected<QList<ClipboardEntry>, SQLiteError> ClipboardStore::loadAll()
{
    tl::expected<QList<ClipboardEntry>, SQLiteError> result = QList<ClipboardEntry> {};
    m_queue->sync([&] {
        if (m_db) {
            DBHandle handle(*m_db);
            result = handle.loadAll();
        }
    });
    return result;
}

bool ClipboardStore::runWrite(const Work& work)
{
    if (!m_db) {
        m_log.error(QStringLiteral("write failed: database is not open"));
        return false;
    }
    DBHandle handle(*m_db);
    const auto done = m_db->transaction([&] { return work(handle); });
    if (!done) {
        m_log.error(QStringLiteral("write failed: %1 (code %2)"), done.error().description(), done.error().code);
        return false;
    }
    return true;
}

QCoro::Task<bool> ClipboardStore::write(Work work)
{
    // The block owns a share of the store while it runs and hands it back with the
    // result: the last share must never be dropped on the queue's own thread.
    auto hop = m_queue->run([self = shared_from_this(), work = std::move(work)]() mutable {
        const bool ok = self->runWrite(work);
        work = nullptr;
        return std::pair<bool, std::shared_ptr<ClipboardStore>> { ok, std::move(self) };
    });
    auto outcome = co_await hop;
    // (g++ 12 destroys a structured binding of an awaited value twice: none here.)
    const bool committed = outcome.first;
    co_return committed;
}

void ClipboardStore::close()
{
    m_queue->sync([&] { m_db.reset(); });
    m_open = false;
}

} // namespace quorvik

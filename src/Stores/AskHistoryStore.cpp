/*
 * Opens the Ask history's SQLite file and reads entries from it. open() runs openAndWait() before
 * it hands out the store, and loadAll() collects its rows from inside read().
 */
#include "Stores/AskHistoryStore.h"

namespace quorvik {

namespace {

// Both statements say IF NOT EXISTS, so running them on a file that already has the table and the
// index leaves it as it is.
constexpr const char askSchema[] = "    CREATE TABLE IF NOT EXISTS ask_entries (\n"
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
    // Token is private, so make_shared can use the public constructor while outside code cannot
    // name its argument.
    auto store = std::make_shared<AskHistoryStore>(Token {}, path);
    store->openAndWait();
    return store;
}

AskHistoryStore::AskHistoryStore(Token, QString path)
    : SQLiteStore(std::move(path),
        { QStringLiteral("com.quorvik.askhistory.store"), QStringLiteral("com.quorvik.askhistory.sqlite"), askSchema,
            LogCategory::askHistoryStore })
{
}

QList<AskHistoryEntry> AskHistoryStore::loadAll(std::int32_t limit)
{
    // Filled by reference from inside read(), so it stays empty unless a load succeeds.
    QList<AskHistoryEntry> entries;
    read([&](SQLiteConnection& db) {
        auto loaded = AskHistoryDB(db).loadAll(limit);
        if (loaded)
            entries = std::move(*loaded);
        else
            m_log.error(QStringLiteral("load failed: %1 (code %2)"), loaded.error().description(), loaded.error().code);
    });
    return entries;
}

} // namespace quorvik

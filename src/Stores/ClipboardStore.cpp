/*
 * Opens the history database, brings its table up to the current columns and reads it back as
 * entries. open() has migrateSchema() run on the new connection, so by the time loadAll() reads,
 * the migration has been tried and leftover pending deletes dealt with. The query itself belongs
 * to DBHandle, which loadAll() wraps around the connection for one read.
 */
#include "Stores/ClipboardStore.h"

#include <QSet>

#include <sqlite3.h>

namespace quorvik {

namespace {

// The base columns only: CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a column
// added here would not reach older files. Further columns go in `migrations`, which a new file
// runs through too.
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
// SQLite adds a NOT NULL column only with a non-null default, which existing rows then show.
constexpr Migration migrations[] = {
    { "window_name", "ALTER TABLE entries ADD COLUMN window_name TEXT" },
    { "ai_processed", "ALTER TABLE entries ADD COLUMN ai_processed INTEGER NOT NULL DEFAULT 0" },
    // 1 once the user saved the row's text in History.
    { "user_edited", "ALTER TABLE entries ADD COLUMN user_edited INTEGER NOT NULL DEFAULT 0" },
    // 1 while the row's delete can still be undone: hidden, kept with its recording.
    { "pending_delete", "ALTER TABLE entries ADD COLUMN pending_delete INTEGER NOT NULL DEFAULT 0" },
};

} // namespace

std::shared_ptr<ClipboardStore> ClipboardStore::open(const QString& path)
{
    auto store = std::make_shared<ClipboardStore>(Token {}, path);
    store->openAndWait([&store](SQLiteConnection& db) { store->migrateSchema(db); });
    return store;
}

ClipboardStore::ClipboardStore(Token, QString path)
    : SQLiteStore(std::move(path),
        { QStringLiteral("com.quorvik.clipboard.store"), QStringLiteral("com.quorvik.clipboard.sqlite"),
            clipboardSchema, LogCategory::clipboardStore })
{
}

void ClipboardStore::migrateSchema(SQLiteConnection& db)
{
    QSet<QString> columns;
    // ADD COLUMN has no IF NOT EXISTS, so the present names are read first; field 1 of table_info
    // is the name. If this read fails the set stays empty, and adding a column that exists just
    // logs an error.
    if (auto info = db.prepare("PRAGMA table_info(entries)", QStringLiteral("read history columns"))) {
        while (info->step() == SQLITE_ROW)
            if (auto name = info->columnText(1))
                columns.insert(*name);
    }
    // Has to run before the delete below, which names pending_delete. A failed step is logged and
    // the next one still tried.
    for (const Migration& migration : migrations) {
        const QString column = QString::fromLatin1(migration.column);
        if (columns.contains(column))
            continue;
        const int rc = sqlite3_exec(db.get(), migration.statement, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            m_log.info(QStringLiteral("Migrated clipboard schema — added column %1"), column);
        else
            m_log.error(QStringLiteral("migration failed adding %1: %2"), column, db.errorMessage());
    }
    // A delete whose Undo was still offered when the program quit or was killed is
    // completed now, before anything reads the rows. The recordings of these rows go
    // with the prune of recordings that no row keeps.
    if (sqlite3_exec(db.get(), "DELETE FROM entries WHERE pending_delete = 1", nullptr, nullptr, nullptr) != SQLITE_OK)
        m_log.error(QStringLiteral("Couldn't complete a pending delete: %1"), db.errorMessage());
    else if (const int completed = db.changes(); completed > 0)
        m_log.info(QStringLiteral("Completed the pending delete of %1 entries"), completed);
}

tl::expected<QList<ClipboardEntry>, SQLiteError> ClipboardStore::loadAll()
{
    // This empty list is the answer when read() does not run the work.
    tl::expected<QList<ClipboardEntry>, SQLiteError> result = QList<ClipboardEntry> {};
    read([&](SQLiteConnection& db) { result = DBHandle(db).loadAll(); });
    return result;
}

} // namespace quorvik

#pragma once

#include "Stores/AskHistoryEntry.h"
#include "Stores/SQLiteConnection.h"

#include <QList>
#include <QUuid>

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>

namespace quorvik {

// The statements of the Ask history, run by a write's work on the store's queue.
class AskHistoryDB {
public:
    using Result = tl::expected<void, SQLiteError>;

    explicit AskHistoryDB(SQLiteConnection& connection)
        : m_db(connection)
    {
    }

    // Replaces a row with the same id (it then counts as the latest inserted).
    [[nodiscard]] Result insert(const AskHistoryEntry& entry);
    // Deletes every row but the newest `n` (by time, then by insertion).
    [[nodiscard]] Result trimToLast(std::int32_t n);
    [[nodiscard]] Result deleteEntry(const QUuid& id);
    [[nodiscard]] Result deleteAll();
    // At most `limit` rows, newest first; a negative limit is no limit.
    [[nodiscard]] tl::expected<QList<AskHistoryEntry>, SQLiteError> loadAll(std::int32_t limit);
    [[nodiscard]] Result execute(const char* sql, const QString& operation) { return m_db.execute(sql, operation); }

private:
    static std::optional<AskHistoryEntry> entry(const SQLiteStatement& row);
    SQLiteConnection& m_db;
};

} // namespace quorvik

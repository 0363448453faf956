#pragma once

#include "Stores/ClipboardEntry.h"
#include "Stores/SQLiteConnection.h"

#include <QList>
#include <QUuid>

#include <optional>

#include <tl/expected.hpp>

namespace quorvik {

// The statements of the dictation history, run by a write's work on the store's queue.
// Valid only during that work.
class DBHandle {
public:
    using Result = tl::expected<void, SQLiteError>;

    explicit DBHandle(SQLiteConnection& connection)
        : m_db(connection)
    {
    }

    // Replaces a row with the same id.
    [[nodiscard]] Result insert(const ClipboardEntry& entry);
    [[nodiscard]] Result deleteEntry(const QUuid& id);
    // The user's edit: the text, marked as theirs. Fails with code 12 when no row has the id.
    [[nodiscard]] Result updateText(const QUuid& id, const QString& text);
    [[nodiscard]] Result deleteAll();
    // Marks the rows as deleted with an Undo still offered (`pending`), or live again.
    // A marked row is left out of every read and edit, as if it were gone.
    [[nodiscard]] Result markPendingDelete(const QList<QUuid>& ids, bool pending);
    // Deletes those of the rows that are still marked.
    [[nodiscard]] Result deletePending(const QList<QUuid>& ids);
    // The stored text of the row; none when no row has the id.
    [[nodiscard]] tl::expected<std::optional<QString>, SQLiteError> textOf(const QUuid& id);
    // Newest first; rows without a readable id or text are left out.
    [[nodiscard]] tl::expected<QList<ClipboardEntry>, SQLiteError> loadAll();
    [[nodiscard]] Result execute(const char* sql, const QString& operation) { return m_db.execute(sql, operation); }

private:
    // Runs `sql`, whose one parameter is a row id, once for each id.
    Result forEachID(const char* sql, const QList<QUuid>& ids, const QString& operation);

    SQLiteConnection& m_db;
};

} // namespace quorvik

/*
 * Turns history operations into SQL on the connection the handle was given, and hands each failure
 * back as an SQLiteError value. Rows marked pending_delete are invisible to updateText(), textOf()
 * and loadAll(), while deleteEntry() and deleteAll() remove rows whatever their mark. A delete
 * with Undo goes through markPendingDelete() first, then either deletePending() or a second
 * markPendingDelete() that clears the mark. No method opens a transaction, so grouping several
 * calls is up to the caller.
 */
#include "Stores/DBHandle.h"

#include "Stores/StoredTime.h"
#include "Stores/StoredUUID.h"

#include <sqlite3.h>

namespace quorvik {

// REPLACE removes the old row and writes a new one. pending_delete is not among the columns
// listed, so it falls back to 0: inserting over a marked row makes it live again.
DBHandle::Result DBHandle::insert(const ClipboardEntry& entry)
{
    return m_db.run("INSERT OR REPLACE INTO entries (id, text, created_at, source_bundle_id, "
                    "window_name, ai_processed, user_edited) VALUES (?, ?, ?, ?, ?, ?, ?)",
        QStringLiteral("prepare history insert"), QStringLiteral("insert history"), [&](SQLiteStatement& statement) {
            return SQLiteConnection::firstFailure({
                statement.bindText(1, StoredUUID::text(entry.id)),
                statement.bindText(2, entry.text),
                statement.bindDouble(3, StoredTime::seconds(entry.createdAt)),
                statement.bindOptionalText(4, entry.sourceBundleID),
                statement.bindOptionalText(5, entry.windowName),
                statement.bindInt(6, entry.aiProcessed ? 1 : 0),
                statement.bindInt(7, entry.userEdited ? 1 : 0),
            });
        });
}

// An id without a row is a success, since a DELETE that matches nothing is no error in SQLite.
DBHandle::Result DBHandle::deleteEntry(const QUuid& id)
{
    return m_db.run("DELETE FROM entries WHERE id = ?", QStringLiteral("prepare history delete"),
        QStringLiteral("delete history"),
        [&](SQLiteStatement& statement) { return statement.bindText(1, StoredUUID::text(id)); });
}

DBHandle::Result DBHandle::updateText(const QUuid& id, const QString& text)
{
    const Result updated = m_db.run("UPDATE entries SET text = ?, user_edited = 1 WHERE id = ? AND pending_delete = 0",
        QStringLiteral("prepare history update"), QStringLiteral("update history text"),
        [&](SQLiteStatement& statement) {
            return SQLiteConnection::firstFailure(
                { statement.bindText(1, text), statement.bindText(2, StoredUUID::text(id)) });
        });
    if (!updated)
        return updated;
    // An UPDATE that matches no row also succeeds, so the count tells a missing or marked row from
    // an edited one. Saving the same text again still counts 1. Read it before another statement
    // on this connection changes it.
    if (m_db.changes() < 1)
        return tl::unexpected(SQLiteError {
            m_db.domain(), SQLITE_NOTFOUND, QStringLiteral("update history text failed: no such entry") });
    return {};
}

DBHandle::Result DBHandle::deleteAll()
{
    return m_db.execute("DELETE FROM entries", QStringLiteral("delete all history"));
}

DBHandle::Result DBHandle::markPendingDelete(const QList<QUuid>& ids, bool pending)
{
    return pending
        ? forEachID("UPDATE entries SET pending_delete = 1 WHERE id = ?", ids, QStringLiteral("mark history delete"))
        : forEachID("UPDATE entries SET pending_delete = 0 WHERE id = ?", ids, QStringLiteral("undo history delete"));
}

// The mark is checked again for each row: given A and B, with B unmarked by an undo meanwhile,
// only A is deleted.
DBHandle::Result DBHandle::deletePending(const QList<QUuid>& ids)
{
    return forEachID(
        "DELETE FROM entries WHERE id = ? AND pending_delete = 1", ids, QStringLiteral("complete history delete"));
}

// Prepares once and reuses the statement. It stops at the first failure, and rows already handled
// stay changed unless the surrounding transaction is rolled back. An empty list, or an id without
// a row, succeeds.
DBHandle::Result DBHandle::forEachID(const char* sql, const QList<QUuid>& ids, const QString& operation)
{
    auto statement = m_db.prepare(sql, QStringLiteral("prepare ") + operation);
    if (!statement)
        return tl::unexpected(statement.error());
    for (const QUuid& id : ids) {
        // SQLite refuses to bind to a statement that has been stepped and not reset; on the first
        // pass this does nothing.
        sqlite3_reset(statement->get());
        if (const int bound = statement->bindText(1, StoredUUID::text(id)); bound != SQLITE_OK)
            return tl::unexpected(m_db.failure(operation, bound));
        if (const int rc = statement->step(); rc != SQLITE_DONE)
            return tl::unexpected(m_db.failure(operation, rc));
    }
    return {};
}

tl::expected<std::optional<QString>, SQLiteError> DBHandle::textOf(const QUuid& id)
{
    auto statement = m_db.prepare(
        "SELECT text FROM entries WHERE id = ? AND pending_delete = 0", QStringLiteral("prepare history text"));
    if (!statement)
        return tl::unexpected(statement.error());
    const QString operation = QStringLiteral("read history text");
    if (const int bound = statement->bindText(1, StoredUUID::text(id)); bound != SQLITE_OK)
        return tl::unexpected(m_db.failure(operation, bound));
    const int rc = statement->step();
    // No row is an answer, not an error: the caller gets an empty optional inside a successful
    // result.
    if (rc == SQLITE_DONE)
        return std::optional<QString>();
    if (rc != SQLITE_ROW)
        return tl::unexpected(m_db.failure(operation, rc));
    // The row exists here, so a missing value becomes an empty string rather than the empty
    // optional that means no row.
    return std::optional<QString>(statement->columnText(0).value_or(QString()));
}

tl::expected<QList<ClipboardEntry>, SQLiteError> DBHandle::loadAll()
{
    auto statement
        = m_db.prepare("SELECT id, text, created_at, source_bundle_id, window_name, ai_processed, user_edited "
                       "FROM entries WHERE pending_delete = 0 ORDER BY created_at DESC",
            QStringLiteral("prepare history load"));
    if (!statement)
        return tl::unexpected(statement.error());
    QList<ClipboardEntry> entries;
    int rc = SQLITE_ROW;
    while ((rc = statement->step()) == SQLITE_ROW) {
        const auto idText = statement->columnText(0);
        const auto id = idText ? StoredUUID::parse(*idText) : std::nullopt;
        auto text = statement->columnText(1);
        if (!id || !text)
            continue;
        // Positional: the SELECT's column order, counted from 0, must stay in step with the fields
        // of ClipboardEntry.
        entries.append(ClipboardEntry {
            *id,
            std::move(*text),
            StoredTime::fromSeconds(statement->columnDouble(2)),
            statement->columnText(3),
            statement->columnText(4),
            statement->columnInt64(5) != 0,
            statement->columnInt64(6) != 0,
        });
    }
    // The loop ends on a failed step as well as on the last row; a failure discards the entries
    // read so far, so a partial list is not taken for the whole history.
    if (rc != SQLITE_DONE)
        return tl::unexpected(m_db.failure(QStringLiteral("read history"), rc));
    return entries;
}

} // namespace quorvik

/*
 * Writes, trims, deletes and reads the rows of the ask_entries table. insert() and entry() are two
 * halves of one format, so a change in how a column is written needs the same change in how it is
 * read. SQLite failures come back in the result, while a row that can't be turned into an entry is
 * skipped.
 */
#include "Stores/AskHistoryDB.h"

#include "Stores/StoredTime.h"
#include "Stores/StoredUUID.h"

#include <sqlite3.h>

namespace quorvik {

namespace {

// The sources as stored: a compact JSON array; "[]" when they can't be written as UTF-8.
QString sourcesJson(const QList<AssistantSource>& sources)
{
    const QByteArray json = AssistantSource::encodeList(sources);
    const QString text = QString::fromUtf8(json);
    // fromUtf8() puts replacement characters in for invalid bytes, so encoding the text again and
    // comparing shows whether anything was lost.
    if (text.toUtf8() != json)
        return QStringLiteral("[]");
    return text;
}

} // namespace

AskHistoryDB::Result AskHistoryDB::insert(const AskHistoryEntry& entry)
{
    // Stored fully encoded, because entry() parses the text in strict mode.
    const std::optional<QString> url
        = entry.actionURL ? std::optional<QString>(entry.actionURL->toString(QUrl::FullyEncoded)) : std::nullopt;
    return m_db.run("    INSERT OR REPLACE INTO ask_entries\n"
                    "    (id, created_at, question, answer, kind, sources_json, action_url)\n"
                    "    VALUES (?, ?, ?, ?, ?, ?, ?)",
        QStringLiteral("prepare ask insert"), QStringLiteral("insert ask entry"), [&](SQLiteStatement& statement) {
            // Parameter numbers start at 1, while the column numbers in entry() start at 0.
            return SQLiteConnection::firstFailure({
                statement.bindText(1, StoredUUID::text(entry.id)),
                statement.bindDouble(2, StoredTime::seconds(entry.createdAt)),
                statement.bindText(3, entry.question),
                statement.bindText(4, entry.answer),
                statement.bindText(5, AskHistoryEntry::kindText(entry.kind)),
                statement.bindText(6, sourcesJson(entry.sources)),
                statement.bindOptionalText(7, url),
            });
        });
}

// Skips the n newest rows and deletes the rest: with 5 rows and n = 3, the 2 oldest go. SQLite
// takes OFFSET only after a LIMIT, and LIMIT -1 means no limit. The order must match the one in
// loadAll(), with rowid deciding equal times, or the rows kept would not be those listed first
// there.
AskHistoryDB::Result AskHistoryDB::trimToLast(std::int32_t n)
{
    return m_db.run("    DELETE FROM ask_entries WHERE id IN (\n"
                    "        SELECT id FROM ask_entries ORDER BY created_at DESC, rowid DESC LIMIT -1 "
                    "OFFSET ?\n"
                    "    )",
        QStringLiteral("prepare ask trim"), QStringLiteral("trim ask history"),
        [&](SQLiteStatement& statement) { return statement.bindInt(1, n); });
}

// The id needs the same text form as in insert(); an id with no row deletes nothing and is no
// error.
AskHistoryDB::Result AskHistoryDB::deleteEntry(const QUuid& id)
{
    return m_db.run("DELETE FROM ask_entries WHERE id = ?", QStringLiteral("prepare ask delete"),
        QStringLiteral("delete ask entry"),
        [&](SQLiteStatement& statement) { return statement.bindText(1, StoredUUID::text(id)); });
}

AskHistoryDB::Result AskHistoryDB::deleteAll()
{
    return m_db.execute("DELETE FROM ask_entries", QStringLiteral("delete all ask history"));
}

std::optional<AskHistoryEntry> AskHistoryDB::entry(const SQLiteStatement& row)
{
    // Column numbers follow the SELECT list in loadAll().
    const auto idText = row.columnText(0);
    const auto id = idText ? StoredUUID::parse(*idText) : std::nullopt;
    auto question = row.columnText(2);
    auto answer = row.columnText(3);
    const auto kindText = row.columnText(4);
    const auto kind = kindText ? AskHistoryEntry::kindFromText(*kindText) : std::nullopt;
    // These four are required; unreadable sources or a bad URL leave only their own field empty.
    if (!id || !question || !answer || !kind)
        return std::nullopt;
    AskHistoryEntry entry;
    entry.id = *id;
    entry.createdAt = StoredTime::fromSeconds(row.columnDouble(1));
    entry.question = std::move(*question);
    entry.answer = std::move(*answer);
    entry.kind = *kind;
    if (const auto json = row.columnText(5))
        entry.sources = AssistantSource::decodeList(json->toUtf8()).value_or(QList<AssistantSource> {});
    if (const auto urlText = row.columnText(6)) {
        const QUrl url(*urlText, QUrl::StrictMode);
        if (!urlText->isEmpty() && url.isValid())
            entry.actionURL = url;
    }
    return entry;
}

// The limit counts rows before unreadable ones are dropped: with a limit of 50 and 2 such rows
// among them, 48 entries return. A negative limit reads all rows.
tl::expected<QList<AskHistoryEntry>, SQLiteError> AskHistoryDB::loadAll(std::int32_t limit)
{
    auto statement = m_db.prepare("    SELECT id, created_at, question, answer, kind, sources_json, action_url\n"
                                  "    FROM ask_entries ORDER BY created_at DESC, rowid DESC LIMIT ?",
        QStringLiteral("prepare ask load"));
    if (!statement)
        return tl::unexpected(statement.error());
    if (const int bound = statement->bindInt(1, limit); bound != SQLITE_OK)
        return tl::unexpected(m_db.failure(QStringLiteral("read ask history"), bound));
    QList<AskHistoryEntry> entries;
    int rc = SQLITE_ROW;
    while ((rc = statement->step()) == SQLITE_ROW)
        if (auto e = entry(*statement))
            entries.append(std::move(*e));
    // Only SQLITE_DONE means the rows were read to the end, so a list cut short by an error is not
    // returned.
    if (rc != SQLITE_DONE)
        return tl::unexpected(m_db.failure(QStringLiteral("read ask history"), rc));
    return entries;
}

} // namespace quorvik

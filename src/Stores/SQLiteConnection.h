#pragma once

#include "Stores/SQLiteError.h"
#include "Stores/SQLiteStatement.h"

#include <QString>

#include <tl/expected.hpp>

#include <functional>
#include <initializer_list>

struct sqlite3;

namespace quorvik {

// One open SQLite connection of a store, used only on that store's queue. No PRAGMA is
// ever set: journal mode, synchronous mode and busy time-out stay SQLite's defaults,
// so the file stays an ordinary rollback-journal database with nothing beside it.
class SQLiteConnection {
public:
    struct OpenFailure {
        int code = 0;
        QString message; // SQLite's text, or "unknown"
    };
    using Result = tl::expected<void, SQLiteError>;

    // Opens (and creates) the file for reading and writing; the folder must exist.
    [[nodiscard]] static tl::expected<SQLiteConnection, OpenFailure> open(const QString& path);

    SQLiteConnection(SQLiteConnection&& other) noexcept;
    SQLiteConnection& operator=(SQLiteConnection&& other) noexcept;
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;
    ~SQLiteConnection();

    sqlite3* get() const { return m_db; }
    const QString& domain() const { return m_domain; }
    void setDomain(QString domain) { m_domain = std::move(domain); }

    // The connection's current error text, "unknown" when it has none.
    QString errorMessage() const;
    int changes() const;

    // One execute call of a constant text; a result other than OK is `operation`'s error.
    [[nodiscard]] Result execute(const char* sql, const QString& operation);
    [[nodiscard]] tl::expected<SQLiteStatement, SQLiteError> prepare(const char* sql, const QString& operation);
    // Prepares `sql` (a refusal is `prepareOperation`'s error), binds its parameters with
    // `bind` (SQLite's first failing code, or OK) and steps it to its end; a failing bind
    // or step is `operation`'s error. The history's writes are each one of these.
    [[nodiscard]] Result run(const char* sql, const QString& prepareOperation, const QString& operation,
        const std::function<int(SQLiteStatement&)>& bind);
    // The first of `codes` that is not OK, or OK: several binds as one.
    static int firstFailure(std::initializer_list<int> codes);
    // The operation's failure with SQLite's current message.
    SQLiteError failure(const QString& operation, int code) const;

    // "BEGIN IMMEDIATE", the work, "COMMIT"; a failing work or commit is rolled back
    // (a failed rollback is dropped) and the work's or the commit's error returned.
    [[nodiscard]] Result transaction(const std::function<Result()>& work);

    void close();

private:
    explicit SQLiteConnection(sqlite3* db)
        : m_db(db)
    {
    }
    sqlite3* m_db = nullptr;
    QString m_domain;
};

} // namespace quorvik
